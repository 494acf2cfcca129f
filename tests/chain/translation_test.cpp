// Composed engine messages under an installed translation: every literal piece goes through the
// lookup, the variable parts (server replies, names, figures) and the texts compared with task
// replies do not.
#include <gtest/gtest.h>

#include <string>

#include "chain_fakes.h"
#include "engine/chain/installation_chain.h"
#include "engine/model/installation_chain_messages.h"
#include "engine/checks/web_detect.h"
#include "engine/pages/account_check.h"
#include "platform/translate.h"
#include "state/install_record.h"

namespace tv {
namespace {

using test::FakeTarget;
using test::Person;

// Marks each looked-up text, so that a piece that missed the lookup shows unmarked.
std::string marking(const std::string& text) { return "<" + text + ">"; }

// A catalog entry that would make printf read an argument that is not there.
std::string bad_conversions(const std::string& text) {
  return text.find('%') == std::string::npos ? text : text + " %s";
}

class Translated : public ::testing::Test {
 protected:
  void SetUp() override { set_translator(marking); }
  void TearDown() override { set_translator(nullptr); }
};

TEST_F(Translated, ChainQuestionsTranslateEachPieceAndKeepTheReply) {
  FakeTarget target;
  Person person;
  InstallationChain chain(target, person.callbacks(), [] { return int64_t{0}; });
  chain.start();
  person.answers = {true, true};  // Cancel both
  chain.on_error(error::upload, "550 No <room>", false, false, -1);
  chain.on_error(error::permissions, "500 SITE", false, false, -1);
  chain.on_task_ended(target.last_id);  // the question comes once the cancelled task has ended
  ASSERT_EQ(person.shown.size(), 2u);
  EXPECT_EQ(person.shown[0],
            "dialog report question: <Error uploading file to FTP server:\n>550 No <room>\n<Retry?>");
  EXPECT_EQ(person.shown[1],
            "dialog report question: <An error was encountered while setting permissions on the FTP server.\n>"
            "<The server returned the following response:\n\n>500 SITE\n<Retry?>");

  // A loader route that gives up quietly shows nothing, translated or not.
  Person quiet;
  InstallationChain loader_chain(target, quiet.callbacks());
  loader_chain.on_error(error::loader_other_route, "", false, false, -1);
  EXPECT_TRUE(quiet.shown.empty());
  EXPECT_EQ(setup_caption("Shop"), "Shop< Setup>");
}

TEST_F(Translated, CheckFailureAndClashTexts) {
  ServerCaps caps;
  caps.mkdir_ok = 0;
  EXPECT_EQ(check_failure_message(CheckFailure::capability, "553 Can't create", caps, TransferResult()),
            "<Unable to create a folder on the FTP server.\n>"
            "<Please check the FTP user has write permissions in the target folder.>\n\n"
            "<Last response from FTP server:\n>553 Can't create");
  // A connection problem is shown as it came; the clash marker is still recognised.
  EXPECT_EQ(check_failure_message(CheckFailure::connection, "Couldn't connect", caps,
                                  TransferResult(7)),
            "Couldn't connect");
  EXPECT_EQ(clash_question("shop"),
            "<The folder '>shop<' already exists on the server.\n>"
            "<Overwrite the previous installation?>");
}

TEST_F(Translated, FilledPatternsKeepTheirValues) {
  // A name holding a conversion is a value, not a pattern.
  EXPECT_EQ(removal_failed_message("a%sb"),
            "<It was not possible to delete some files or folders\nfrom the folder 'a%sb'.>"
            "\n\n<You may need to delete these items manually.>\n");
  InstallSettings s;
  s.package_folder_name = "shop";
  EXPECT_EQ(web_test_message(404, s),
            "<A folder 'shop' has been created, but cannot be located\non the web server.\n\n>"
            "<Please adjust the URL so that it points to the location\nof the package install "
            "folder on the web, then click \nNext to retry.>");
  EXPECT_EQ(web_test_message(401, s), "<The web server asks for a login for this folder.>");
  EXPECT_EQ(amount_line(500, 1000, 500), "<500 bytes of 1000 bytes (50%)>");

  ProgressFormatter f;
  f.status(status::package_upload, 0);
  EXPECT_EQ(f.view().task, "<Transferring Package>");
  EXPECT_EQ(f.view().remaining, "<Calculating...>");
}

TEST_F(Translated, StageWordsAndCheckSteps) {
  ProgressSteps steps{};
  steps[0] = true;
  EXPECT_EQ(stage_word(steps), "<uploaded>");
  EXPECT_EQ(check_step_text(check_step::network), "<Checking network settings>");
  // The web address step has no text, and an empty text is never looked up.
  EXPECT_EQ(check_step_text(check_step::web_address), "");
}

TEST_F(Translated, PatternWithOtherConversionsFallsBackToTheOriginal) {
  set_translator(bad_conversions);
  EXPECT_EQ(amount_line(500, 1000, 500), "500 bytes of 1000 bytes (50%)");
  EXPECT_EQ(removal_failed_message("x"),
            "It was not possible to delete some files or folders\nfrom the folder 'x'.\n\n"
            "You may need to delete these items manually.\n");
  struct Case {
    const char* pattern;
    const char* translation;
    bool kept;
  };
  const Case cases[] = {
      {"%lld of %lld", "%lld von %lld", true},
      {"%lld of %lld", "%-8lld / %lld", true},   // flags and widths take no argument
      {"%lld of %lld", "%lld", false},            // one argument fewer
      {"%lld%% done", "%lld %s", false},          // a text in place of the percent sign
      {"%s", "%n", false},
      {"%s", "%1$s", false},
      {"%s", "%*s", false},                       // a width read from the arguments
      {"%s", "cut %", false},
  };
  for (const Case& c : cases) {
    static const char* translation;
    translation = c.translation;
    set_translator([](const std::string&) { return std::string(translation); });
    EXPECT_EQ(tr_format(c.pattern), c.kept ? c.translation : c.pattern) << c.translation;
  }
}

TEST(Untranslated, TextsPassUnchangedWithoutATranslator) {
  set_translator(nullptr);
  EXPECT_EQ(tr("Retry?"), "Retry?");
  EXPECT_EQ(tr_format("%lld of %lld"), "%lld of %lld");
  EXPECT_EQ(setup_caption(""), "Setup");
}

}  // namespace
}  // namespace tv
