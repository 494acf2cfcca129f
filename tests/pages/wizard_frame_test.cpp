// The wizard frame's own decisions: captions, help addresses per page, the log folder of the
// hidden shortcut, and Cancel before and during the rollback.
#include <gtest/gtest.h>

#include "engine/pages/wizard_frame.h"
#include "pages/frame_rig.h"
#include "platform/translate.h"

namespace tv {
namespace {

using test::FrameRig;

// Every piece through the lookup on its own: "[piece]".
std::string bracket(const std::string& s) { return "[" + s + "]"; }

// Puts bracket in force for the enclosing scope. The destructor takes it out again, so even a test
// that leaves early through an ASSERT hands no translator on to the next one.
class Translated {
 public:
  Translated() { set_translator(bracket); }
  ~Translated() { set_translator(nullptr); }
};

// The captions are read first without a translator and then with one. The brackets show where each
// text is cut for the lookup: "[Installation - ]Shop" means the product name is joined on
// afterwards and never looked up itself.
TEST(WizardFrameDecisions, CaptionsAndCorner) {
  FrameRig rig("frame_captions");
  EXPECT_EQ(rig.frame->title(), "Installation - Shop");
  EXPECT_EQ(rig.frame->setup_caption(), "Shop Setup");
  Translated t;
  EXPECT_EQ(rig.frame->title(), "[Installation - ]Shop");
  EXPECT_EQ(rig.frame->setup_caption(), "Shop[ Setup]");
  EXPECT_EQ(rig.frame->product_corner(), "[Tarvolo]");
}

TEST(WizardFrameDecisions, HelpAddressOfEachPage) {
  // The extra text starts with a comma because it continues the rig's own JSON settings.
  FrameRig rig("frame_help", R"(, "help_url": "http://help.example/p",
    "license": {"name": "L.txt", "text": "l"}, "launch_page_path": "admin.php")");
  rig.ctx->set_remote(true);
  rig.ctx->set_ftp_account("ftp.example.com", 21, "joe", "pw", "my dir/sub&x");
  // No page means no address, even though a help_url is set.
  EXPECT_EQ(rig.frame->help_url(PageId::none), "");
  EXPECT_EQ(rig.frame->help_url(PageId::license),
            "http://help.example/p?page=license&version=3.0&type=remote&locale=en&license=0");
  // Values are percent-encoded down to the dot: the space, "/" and "&" of "my dir/sub&x" become
  // %20, %2F and %26. A bare "&" would start a new query field.
  EXPECT_EQ(rig.frame->help_url(PageId::http),
            "http://help.example/p?page=http&version=3.0&type=remote&locale=en&license=0"
            "&ftp_host=ftp%2Eexample%2Ecom&ftp_dir=my%20dir%2Fsub%26x");
  // The casts rest on the numbers 1 to 10 in PageId. Within that range only page 7 may carry the
  // FTP fields.
  for (int page = 1; page <= 10; ++page) {
    const std::string url = rig.frame->help_url(static_cast<PageId>(page));
    EXPECT_NE(url.find(std::string("?page=") + page_name(static_cast<PageId>(page))), std::string::npos);
    EXPECT_EQ(url.find("ftp_host") != std::string::npos, page == 7) << url;
  }
}

TEST(WizardFrameDecisions, LogFolderIsWhereTheLogIs) {
  FrameRig rig("frame_log");
  const std::string folder = rig.frame->log_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.back() == '/' || folder.back() == '\\') << folder;
  // Position 0 makes this a prefix test. The next check finds no separator after the prefix, so
  // the log lies directly in the folder, not deeper.
  EXPECT_EQ(rig.ctx->log().path().rfind(folder, 0), 0u);
  EXPECT_EQ(rig.ctx->log().path().find_first_of("/\\", folder.size()), std::string::npos);
  // The log lies in the parent of the program folder, named without a "..".
  EXPECT_EQ(folder.find(".."), std::string::npos) << folder;
  const std::filesystem::path program = rig.ctx->program_folder();
  // A path ending in a separator loses just that separator to the first parent_path(). So
  // "/a/run/" needs two calls to reach "/a", while the log folder "/a/" needs one.
  EXPECT_EQ(std::filesystem::path(folder).parent_path(), program.parent_path().parent_path())
      << folder << " " << rig.ctx->program_folder();
}

// The calls build on each other: the first confirmed Cancel starts the rollback, the second
// closes. A "no" changes nothing in either state.
TEST(WizardFrameDecisions, CancelBeforeAndDuringTheRollback) {
  FrameRig rig("frame_cancel");
  Translated t;
  WizardFrame& f = *rig.frame;
  const std::string installing =
      "[Installation is not complete.]\n[If you quit now, the application will not be "
      "installed.]\n\n[Exit this program?]";
  const std::string rolling_back =
      "[Rollback is not complete.]\n[If you quit now, some installation files may persist.]\n\n"
      "[Exit this program?]";
  EXPECT_EQ(f.cancel_question(), installing);
  EXPECT_EQ(f.answer_cancel(false), WizardFrame::CancelStep::stay);
  EXPECT_FALSE(f.rollback_active());
  EXPECT_EQ(f.answer_cancel(true), WizardFrame::CancelStep::start_rollback);
  EXPECT_TRUE(f.rollback_active());
  EXPECT_EQ(f.cancel_question(), rolling_back);
  EXPECT_EQ(f.answer_cancel(false), WizardFrame::CancelStep::stay);
  EXPECT_TRUE(f.rollback_active());
  EXPECT_EQ(f.answer_cancel(true), WizardFrame::CancelStep::close);
}

TEST(WizardFrameDecisions, RollbackWarningOnlyWhenSomethingStayed) {
  FrameRig rig("frame_warning");
  EXPECT_EQ(rig.frame->rollback_warning(true), "");
  EXPECT_EQ(rig.frame->rollback_warning(false),
            "It was not possible to delete some files or folders\nfrom the folder 'shop'.\n\n"
            "You may need to delete these items manually.\n");
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

TEST(WizardFrameDecisions, BackIsOfferedBeforeTheInstallationOnly) {
  FrameRig rig("frame_back", R"(, "offer_local_install": true)");
  WizardFrame& f = *rig.frame;
  struct Case {
    PageId page;
    bool back;
  };
  const Case cases[] = {
      {PageId::intro, false},          {PageId::license, true}, {PageId::install_type, true},
      {PageId::install_location, true}, {PageId::review, true},  {PageId::actions, false},
      {PageId::done, false},
  };
  for (const Case& c : cases) EXPECT_EQ(f.back_enabled(c.page, true), c.back) << page_name(c.page);
  for (const Case& c : cases) EXPECT_EQ(f.close_finishes(c.page), c.page == PageId::done);
  // Called only to put the frame into rollback. Nothing below ends that state, so the checks of
  // the normal state have to come before it.
  f.answer_cancel(true);
  for (const Case& c : cases) EXPECT_FALSE(f.back_enabled(c.page, true)) << page_name(c.page);
  EXPECT_FALSE(f.close_finishes(PageId::done)) << "during a rollback the close box is Cancel";
}

}  // namespace
}  // namespace tv
