// The licence and intro-file pages' decisions: the documents in the user's language, the
// notes shown inline or through the View button, and what View opens and writes.
#include <gtest/gtest.h>

#include "support/file_access.h"

#include "engine/pages/intro_file.h"
#include "engine/pages/license.h"
#include "pages/frame_rig.h"
#include "platform/shell_open.h"

namespace tv {
namespace {

using test::FrameRig;
using test::slurp;

// Takes the place of the system's opener, so nothing is launched. It keeps the targets in call
// order and reports success each time, which leaves the result of `open_notes` to the page's own
// decisions.
class RecordingOpener : public ShellOpen {
 public:
  bool open(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<std::string> opened;
};

// The text starts with a comma because `FrameRig` pastes it behind the last of its own keys and
// then adds the closing brace. `name` goes into the JSON unescaped, so a backslash has to arrive
// doubled: the literal "docs\\\\win.txt" is docs\\win.txt in the JSON and is read as docs\win.txt.
std::string notes_json(const std::string& name, bool offered) {
  return R"(, "intro_file": {"name": ")" + name + R"(", "text": "Read me first."},
    "license": {"name": "LICENSE.txt", "text": "You may."},
    "intro_file_offered": )" + std::string(offered ? "true" : "false");
}

TEST(DocumentPages, DocumentsInTheUsersLanguage) {
  FrameRig rig("docs_language", notes_json("NOTES.txt", false));
  EXPECT_EQ(LicensePage(*rig.ctx).text(), "You may.");
  EXPECT_EQ(IntroFilePage(*rig.ctx).view().notes, "Read me first.");
}

TEST(DocumentPages, GermanDocumentsFromTheLocaleFiles) {
  FrameRig rig("docs_german", notes_json("NOTES.txt", false),
               {{"de/LICENSE.txt", "Sie dürfen."}, {"de/NOTES.txt", "Zuerst lesen."}});
  // The region is not needed for a match: "de_DE" finds the files stored under "de/". The pages
  // are built after the switch, on the same context.
  rig.ctx->set_interface_language("de_DE");
  EXPECT_EQ(LicensePage(*rig.ctx).text(), "Sie dürfen.");
  EXPECT_EQ(IntroFilePage(*rig.ctx).view().notes, "Zuerst lesen.");
  rig.ctx->set_interface_language("fr_FR");  // none in French: the package's own
  EXPECT_EQ(LicensePage(*rig.ctx).text(), "You may.");
}

TEST(DocumentPages, NotesInlineOrBehindTheViewButton) {
  FrameRig inline_rig("docs_inline", notes_json("NOTES.txt", false));
  const IntroFilePage::View shown = IntroFilePage(*inline_rig.ctx).view();
  EXPECT_FALSE(shown.view_button);
  EXPECT_EQ(shown.information,
            "Please review the following installation instructions,\nthen click Next to continue.");
  FrameRig offered_rig("docs_offered", notes_json("NOTES.txt", true));
  const IntroFilePage::View offered = IntroFilePage(*offered_rig.ctx).view();
  EXPECT_TRUE(offered.view_button);
  // When the notes are offered through the button, the inline text stays empty although the
  // package carries it.
  EXPECT_EQ(offered.notes, "");
  // `rfind` with position 0 can match at the start alone, so this is a "starts with" check and
  // leaves the rest of the message open.
  EXPECT_EQ(offered.information.rfind("\n\nInstallation notes have been provided", 0), 0u);
}

TEST(DocumentPages, LicenceRefusalTakesTheFocusOnlyOnce) {
  FrameRig rig("docs_licence_focus", notes_json("NOTES.txt", false));
  LicensePage page(*rig.ctx);
  // The first call uses up the page object's first showing, so the order of these two calls
  // matters.
  EXPECT_TRUE(page.first_showing());
  EXPECT_FALSE(page.first_showing());
  // Another wizard in the same process shows it for the first time again.
  EXPECT_TRUE(LicensePage(*rig.ctx).first_showing());
  EXPECT_FALSE(LicensePage::next_enabled(false));
  EXPECT_TRUE(LicensePage::next_enabled(true));
}

TEST(DocumentPages, ViewWritesTheNotesIntoTheProgramFolderAndOpensThem) {
  struct Case {
    const char* name;
    std::string file;  // written into the program folder; empty when nothing is written
    std::string opened;  // "@" stands for the program folder
  };
  // A path is cut down to its last component with either kind of slash, so "../../escape.txt" is
  // written as "escape.txt" inside the program folder. A name holding a web address is passed to
  // the opener whole, even with words before the address, and no file is written.
  const Case cases[] = {
      {"NOTES.txt", "NOTES.txt", "@NOTES.txt"},
      {"../../escape.txt", "escape.txt", "@escape.txt"},
      {"docs\\\\win.txt", "win.txt", "@win.txt"},
      {"http://example.com/notes", "", "http://example.com/notes"},
      {"see https://example.com/n", "", "see https://example.com/n"},
  };
  for (const Case& c : cases) {
    FrameRig rig("docs_view", notes_json(c.name, true));
    RecordingOpener opener;
    const std::string folder = rig.ctx->program_folder();
    EXPECT_TRUE(IntroFilePage(*rig.ctx).open_notes(opener)) << c.name;
    std::string opened = c.opened;
    // "@NOTES.txt" becomes the program folder followed directly by "NOTES.txt". No separator is
    // added, so the expectation relies on `program_folder()` ending in one.
    if (opened[0] == '@') opened = folder + opened.substr(1);
    // Comparing the whole list also proves that View opens exactly one target.
    EXPECT_EQ(opener.opened, std::vector<std::string>{opened}) << c.name;
    if (!c.file.empty()) {
      EXPECT_EQ(slurp(folder + c.file), "Read me first.") << c.name;
      // Only an outright false fails here; the helper's result is not required to be plain true.
      EXPECT_NE(tvtest::private_to_user(folder + c.file), false) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(rig.pkg.root / "escape.txt"));
  }
}

// Three ways to fail: no intro file in the package, a name that is only ".." and so gives no file
// name, and a program folder that is gone. The opener is shared by all three, so the last check
// covers each of them.
TEST(DocumentPages, NothingToViewOrNowhereToWrite) {
  FrameRig none("docs_none");
  RecordingOpener opener;
  EXPECT_FALSE(IntroFilePage(*none.ctx).open_notes(opener));
  FrameRig dots("docs_dots", notes_json("..", true));
  EXPECT_FALSE(IntroFilePage(*dots.ctx).open_notes(opener));
  FrameRig gone("docs_gone", notes_json("NOTES.txt", true));
  // Removed after the rig is built, so that the package still loads and only the writing of the
  // notes fails.
  std::filesystem::remove_all(gone.ctx->program_folder());
  EXPECT_FALSE(IntroFilePage(*gone.ctx).open_notes(opener));
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace tv
