// The install location page's decisions on a real file system: the folder as stored, a
// relative folder refused, a missing one created level by level after the question, a level
// that cannot be made reported and logged, and the check started.
#include <gtest/gtest.h>

#include "checks/check_rig.h"
#include "engine/pages/install_location.h"
#include "platform/paths.h"
#include "engine/pages/page_helpers.h"
#include "support/scoped_env.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::CheckRig;
using Leave = InstallLocation::Leave;

TEST(InstallLocationPage, ShownFromTheSettings) {
  for (int action : {chosen::fresh, chosen::continue_install, chosen::configure}) {
    CheckRig rig("loc_shown");
    rig.ctx->set_local_dir("/srv/www/");
    rig.ctx->set_chosen_action(action);
    InstallLocation page(*rig.ctx);
    const InstallLocation::View v = page.shown();
    EXPECT_EQ(v.folder, "/srv/www/");
    EXPECT_EQ(v.read_only, action != chosen::fresh) << action;
  }
  EXPECT_TRUE(InstallLocation::next_enabled(" "));
}

// Without a folder yet, the page suggests the one a web server here serves the user's pages
// from; a folder fixed on this visit is never replaced by it.
TEST(InstallLocationPage, SuggestsAFolderBelowTheHome) {
  // The home is HOME on POSIX and USERPROFILE on Windows.
  tvtest::ScopedEnv home("HOME", std::nullopt), profile("USERPROFILE", std::nullopt);
  struct Case {
    const char* home;
    int action;
    const char* folder;
  };
  const Case cases[] = {
      {"/home/anna", chosen::fresh, "/home/anna/public_html/"},
      {"/home/anna/", chosen::fresh, "/home/anna/public_html/"},
      {"/home/anna", chosen::continue_install, ""},
  };
  for (const Case& c : cases) {
    CheckRig rig("loc_suggest");
    rig.ctx->set_local_dir("");
    rig.ctx->set_chosen_action(c.action);
    InstallLocation page(*rig.ctx);
    tv::set_environment_variable("HOME", std::string(c.home));
    tv::set_environment_variable("USERPROFILE", std::string(c.home));
    EXPECT_EQ(page.shown().folder, c.folder) << c.home << " " << c.action;
    EXPECT_EQ(rig.ctx->settings().local_dir, "") << "a suggestion is stored only when left";
  }
  EXPECT_FALSE(InstallLocation::next_enabled(""));
}

TEST(InstallLocationPage, LeavingDecides) {
  struct Case {
    const char* name;
    std::string typed;  // "@" stands for the test's folder
    bool forward;
    Leave what;
    std::string text;
  };
  const Case cases[] = {
      {"back stores without checking", "relative", false, Leave::allow, ""},
      {"relative", "relative\\dir", true, Leave::refuse, "Please enter an absolute path."},
      {"empty", "  ", true, Leave::refuse, "Please enter an absolute path."},
      {"existing", " @ ", true, Leave::start_check, ""},
      {"missing", "@\\new\\deeper", true, Leave::ask_create,
       "@/new/deeper/ does not exist.\nWould you like to create this folder?"},
  };
  for (const Case& c : cases) {
    CheckRig rig("loc_leave");
    const std::string here = rig.pkg.root.string();
    auto at = [&](std::string s) {
      for (size_t i; (i = s.find('@')) != std::string::npos;) s.replace(i, 1, here);
      return s;
    };
    InstallLocation page(*rig.ctx);
    page.shown();
    const InstallLocation::Decision d = page.leave(at(c.typed), c.forward);
    EXPECT_EQ(d.what, c.what) << c.name;
    // Paths in the questions are in the system's own form.
    EXPECT_EQ(d.text, display_path(at(c.text))) << c.name;
    EXPECT_EQ(rig.ctx->settings().local_dir, read_local_folder(at(c.typed))) << c.name;
    EXPECT_EQ(page.check().started(), c.what == Leave::start_check) << c.name;
  }
}

TEST(InstallLocationPage, MissingFolderIsCreatedLevelByLevelOnYes) {
  CheckRig rig("loc_create");
  const fs::path base = rig.pkg.root / "www";
  InstallLocation page(*rig.ctx);
  page.shown();
  ASSERT_EQ(page.leave((base / "new" / "deeper").string(), true).what, Leave::ask_create);
  EXPECT_EQ(page.create_answered(false).what, Leave::stay);
  EXPECT_FALSE(fs::exists(base));

  ASSERT_EQ(page.leave((base / "new" / "deeper").string(), true).what, Leave::ask_create);
  EXPECT_EQ(page.create_answered(true).what, Leave::start_check);
  EXPECT_TRUE(fs::is_directory(base / "new" / "deeper"));
  // Once the check runs, the page lets its own Next through.
  EXPECT_EQ(page.leave((base / "new" / "deeper").string(), true).what, Leave::allow);
  // A failed check shows the page again: checked afresh.
  page.shown();
  EXPECT_EQ(page.leave((base / "new" / "deeper").string(), true).what, Leave::start_check);
}

TEST(InstallLocationPage, LevelThatCannotBeMadeIsReportedAndLogged) {
  CheckRig rig("loc_blocked");
  const fs::path base = rig.pkg.root / "www";
  fs::create_directories(base);
  test::put_file(base / "file", "not a folder");
  InstallLocation page(*rig.ctx);
  page.shown();
  const std::string target = (base / "file" / "sub").string();
  ASSERT_EQ(page.leave(target, true).what, Leave::ask_create);
  const InstallLocation::Decision d = page.create_answered(true);
  EXPECT_EQ(d.what, Leave::failed);
  const std::string level = (base / "file" / "sub").string();
  EXPECT_EQ(d.text, "Unable to create folder:\n" + level + "\nNot a directory");
  EXPECT_TRUE(rig.logged("MKDIR failed:\nUnable to create folder:\n" + level + "\nNot a directory\n"));
  EXPECT_FALSE(page.check().started());
}

TEST(InstallLocationPage, ContinuingGetsAWorkFolderWhenItHasNone) {
  CheckRig rig("loc_continue");
  rig.ctx->set_chosen_action(chosen::continue_install);
  rig.ctx->settings().work_folder_name.clear();
  InstallLocation page(*rig.ctx);
  page.shown();
  page.leave(rig.pkg.root.string(), true);
  EXPECT_EQ(rig.ctx->work_folder_name().rfind("tarvolo-work-dir-", 0), 0u);
  // Going back leaves it alone.
  rig.ctx->settings().work_folder_name.clear();
  page.leave(rig.pkg.root.string(), false);
  EXPECT_TRUE(rig.ctx->work_folder_name().empty());
}

}  // namespace
}  // namespace tv
