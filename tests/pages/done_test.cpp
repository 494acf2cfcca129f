// The done page's decisions: its message and check boxes for each outcome, the permissions
// hint, the addresses it opens, the readme copy, and the record Finish writes.
#include <gtest/gtest.h>

#include "checks/check_rig.h"
#include "engine/pages/done.h"
#include "engine/pages/page_helpers.h"
#include "state/install_record.h"
#include "support/test_support.h"
#include "support/file_access.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::CheckRig;

// The success messages below start with this sentence; the expectations append the part that
// differs.
const char* const kCompleted = "This wizard has successfully completed all installation tasks.";

// One row of the table: the members up to `needs_web` are the situation, those from `message` on
// are what the page should show. Rows are filled by position and most members are bools, so a
// member moved or inserted shifts the meaning of the rows without a compile error.
struct Outcome {
  const char* name;
  int action;
  bool problem;
  bool interactive, after_config, script, config_files, readme, needs_web;
  std::string message;
  bool readme_shown, configure_shown, configure_checked, configure_enabled;
};

// Puts a row's situation into the rig's package and context. `problem` is not applied here,
// because it goes to the constructor of `DonePage`. The configuration file is appended rather than
// set, so a rig should be shaped once only.
void shape(CheckRig& rig, const Outcome& c) {
  PackageInfo& p = rig.ctx->package();
  p.interactive_post_install = c.interactive;
  p.post_install_after_config = c.after_config;
  p.post_install_script_path = c.script ? "post-install.php" : "";
  if (c.config_files) p.config_files.push_back({"config.php", "<?php"});
  p.readme = c.readme ? Document{"README.txt", "Read me."} : Document{};
  rig.ctx->set_needs_web_address(c.needs_web);
  rig.ctx->set_chosen_action(c.action);
}

TEST(DonePage, MessageAndCheckBoxesForEachOutcome) {
  const std::string c = kCompleted;
  // Several rows settle which condition wins. With an interactive post-install page and
  // configuration files both present, the message speaks of the page unless that page runs after
  // configuration. A problem overrides everything: its row has a readme, a script and
  // configuration files, and still neither box is shown.
  const Outcome cases[] = {
      {"plain success", chosen::fresh, false, false, false, false, false, true, false,
       c + "\n\nClick Finish to exit the wizard.", true, false, true, true},
      {"no readme", chosen::fresh, false, false, false, false, false, false, false,
       c + "\n\nClick Finish to exit the wizard.", false, false, true, true},
      {"post-install page to open", chosen::fresh, false, true, false, true, true, true, true,
       c + "\n\nClick Finish to configure\nShop.\n", true, true, true, true},
      {"post-install page without web server", chosen::continue_install, false, true, false,
       true, false, false, false,
       c + "\n\nYou may need to run this installer again to complete configuration of\nShop "
           "using the target web server.\n",
       false, false, true, true},
      {"post-install after configuration", chosen::fresh, false, true, true, true, true, false,
       true,
       c + "\nThe application must be configured before use.\n\nClick Finish to exit the wizard "
           "and configure\nShop.\n",
       false, true, true, true},
      {"configuration files", chosen::fresh, false, false, false, false, true, false, false,
       c + "\nThe application must be configured before use.\n\nClick Finish to exit the wizard "
           "and configure\nShop.\n",
       false, true, true, true},
      {"problem", chosen::fresh, true, true, false, true, true, true, true,
       "A problem occured during installation.\n\nYou may run this installer again to complete "
       "the tasks.\n",
       false, false, false, true},
      {"configure action", chosen::configure, false, true, false, true, false, true, true,
       "Please click Finish to exit this wizard and configure the application.\n", false, true,
       true, false},
  };
  for (const Outcome& o : cases) {
    // A fresh rig for each row keeps configuration files of an earlier row from leaking into the
    // next.
    CheckRig rig("done_view");
    shape(rig, o);
    const DonePage::View v = DonePage(*rig.ctx, o.problem).shown();
    EXPECT_EQ(v.message, o.message) << o.name;
    EXPECT_EQ(v.readme_shown, o.readme_shown) << o.name;
    // Shown, checked and enabled are separate answers. After a plain success the configure box is
    // hidden yet checked and enabled; for the configure action it is shown and checked but
    // disabled, so the user cannot untick it.
    EXPECT_EQ(v.configure_shown, o.configure_shown) << o.name;
    EXPECT_EQ(v.configure_checked, o.configure_checked) << o.name;
    EXPECT_EQ(v.configure_enabled, o.configure_enabled) << o.name;
  }
}

TEST(DonePage, PermissionsHintOnlyWhenTheServerCannotSetThem) {
  // The last two lines are built from the package's list, one "path mode" pair per line in list
  // order; the text before them is fixed.
  const std::string hint =
      "The FTP server does not support the setting\nof file or folder permissions.\n\n"
      "The following permissions can be set manually\nin order to secure this product.\n\n"
      "Permissions are given in the format of the UNIX\n'chmod' command:\n\n"
      "data 777\nconfig.php 666\n";
  struct Case {
    const char* name;
    bool remote, chmod_works, warning_enabled, listed, problem;
    int action;
    bool shown;
  };
  // Each later row changes one input of the first. Changing `problem` leaves the hint in place,
  // while changing any one of the other five removes it, so all five conditions have to hold
  // together.
  const Case cases[] = {
      {"remote without chmod", true, false, true, true, false, chosen::fresh, true},
      {"after a problem too", true, false, true, true, true, chosen::fresh, true},
      {"local", false, false, true, true, false, chosen::fresh, false},
      {"chmod works", true, true, true, true, false, chosen::fresh, false},
      {"warning off", true, false, false, true, false, chosen::fresh, false},
      {"nothing listed", true, false, true, false, false, chosen::fresh, false},
      {"configuring", true, false, true, true, false, chosen::configure, false},
  };
  for (const Case& c : cases) {
    CheckRig rig("done_perms");
    rig.ctx->set_remote(c.remote);
    rig.ctx->caps.chmod_works = c.chmod_works;
    rig.ctx->set_chosen_action(c.action);
    PackageInfo& p = rig.ctx->package();
    p.enable_perms_warning = c.warning_enabled;
    // Without this the list keeps the state the rig gave it, which the "nothing listed" row
    // expects to yield no hint.
    if (c.listed) p.manual_permissions = {{"data", "777"}, {"config.php", "666"}};
    EXPECT_EQ(DonePage(*rig.ctx, c.problem).shown().permissions_hint, c.shown ? hint : "")
        << c.name;
  }
}

TEST(DonePage, PostInstallPageAddress) {
  struct Case {
    const char* name;
    int action;
    bool needs_web, interactive, after_config;
    const char* folder;
    const char* language;
    const char* url;
  };
  // The last four rows each break one condition for opening the page: an action other than
  // configure, a web server, an interactive script, and one that does not wait for configuration.
  const Case cases[] = {
      {"fresh", chosen::fresh, true, true, false, "shop", "",
       "http://example.com/www/shop/post-install.php"},
      {"with language", chosen::continue_install, true, true, false, "shop", "de",
       "http://example.com/www/shop/post-install.php?locale=de"},
      {"no package folder", chosen::fresh, true, true, false, "", "",
       "http://example.com/www/post-install.php"},
      {"configure action", chosen::configure, true, true, false, "shop", "", ""},
      {"no web server", chosen::fresh, false, true, false, "shop", "", ""},
      {"not interactive", chosen::fresh, true, false, false, "shop", "", ""},
      {"after configuration", chosen::fresh, true, true, true, "shop", "", ""},
  };
  for (const Case& c : cases) {
    CheckRig rig("done_post");
    rig.ctx->set_chosen_action(c.action);
    rig.ctx->set_needs_web_address(c.needs_web);
    rig.ctx->set_http_url("http://example.com/www/");
    rig.ctx->settings().package_folder_name = c.folder;
    rig.ctx->set_interface_language(c.language);
    PackageInfo& p = rig.ctx->package();
    // Cleared so that the package's own default cannot put a locale into the address; only the
    // interface language set above counts.
    p.default_language.clear();
    p.post_install_script_path = "post-install.php";
    p.interactive_post_install = c.interactive;
    p.post_install_after_config = c.after_config;
    EXPECT_EQ(DonePage(*rig.ctx, false).post_install_page(), c.url) << c.name;
    // The same situation after a problem gives no address, whatever the row expects otherwise.
    EXPECT_EQ(DonePage(*rig.ctx, true).post_install_page(), "") << c.name;
  }
}

TEST(DonePage, InstalledAddresses) {
  struct Case {
    bool remote, needs_web;
    const char* local_dir;
    const char* folder;
    const char* http_url;
    const char* target;
    const char* web;
  };
  const Case cases[] = {
      {false, false, "/srv/www/", "shop", "http://", "/srv/www/shop/", ""},
      {false, true, "/srv/www", "", "http://localhost/", "/srv/www/", "http://localhost/"},
      {true, true, "", "shop", "http://example.com/", "ftp://ftp.example.com:2121/www/shop/",
       "http://example.com/shop/"},
      {true, true, "", "shop", "http://", "ftp://ftp.example.com:2121/www/shop/", ""},
      {true, false, "", "shop", "http://example.com/", "ftp://ftp.example.com:2121/www/shop/", ""},
  };
  for (const Case& c : cases) {
    // Both functions work on the settings alone, so no rig or context is needed here.
    InstallSettings s;
    s.remote = c.remote;
    s.needs_web_address = c.needs_web;
    s.local_dir = c.local_dir;
    s.package_folder_name = c.folder;
    s.http_url = c.http_url;
    // The FTP details are filled in for local rows too, where they must not appear in the target.
    s.ftp_host = "ftp.example.com";
    s.ftp_port = 2121;
    s.ftp_dir = "www/";
    EXPECT_EQ(installed_target(s), c.target);
    EXPECT_EQ(installed_web_address(s), c.web);
  }
}

// A local installation tells where it went and under which address; a remote one, one that
// ended with a problem and the configuration road do not.
TEST(DonePage, LocalInstallationSaysWhereItWent) {
  using Where = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    bool remote, problem, needs_web;
    int action;
    Where where;
  };
  // The web address line depends on `needs_web`: without it only the folder is listed. The three
  // rows with an empty list differ from the first in one input each: the problem, the action and
  // the remote target.
  const Case cases[] = {
      {"local with web server", false, false, true, chosen::fresh,
       {{"Installed in:", "/srv/www/shop/"}, {"Web address:", "http://localhost/shop/"}}},
      {"local, server not running yet", false, false, false, chosen::fresh,
       {{"Installed in:", "/srv/www/shop/"}}},
      {"local continued", false, false, true, chosen::continue_install,
       {{"Installed in:", "/srv/www/shop/"}, {"Web address:", "http://localhost/shop/"}}},
      {"local with a problem", false, true, true, chosen::fresh, {}},
      {"local configured", false, false, true, chosen::configure, {}},
      {"remote", true, false, true, chosen::fresh, {}},
  };
  for (const Case& c : cases) {
    CheckRig rig("done_where");
    if (c.remote) rig.remote("ftp.example.com", 21, "www/");
    // Set for the remote row as well, so the empty list expected there cannot come from a missing
    // folder.
    rig.ctx->set_local_dir("/srv/www/");
    rig.ctx->set_http_url("http://localhost/");
    rig.ctx->set_needs_web_address(c.needs_web);
    rig.ctx->set_chosen_action(c.action);
    EXPECT_EQ(DonePage(*rig.ctx, c.problem).shown().where, c.where) << c.name;
  }
}

// Gives a test its own place for records and reads back what `finish` saved. `roots` is built from
// `dir`, and members are initialised in the order they are declared, so `dir` has to stay first.
struct Records {
  tvtest::TempDir dir{"tarvolo-done-records"};
  RecordRoots roots{dir.file("user"), dir.file("machine")};
  // The saved steps of the installation with these settings; empty when there is none.
  std::map<std::string, bool> steps(const InstallSettings& s) const {
    // The names given here have to match those the page saves under; otherwise the key is not
    // found and the map comes back empty.
    RecordStore store("Veltrax", {"Tarvolo", "5", "Shop"}, roots);
    std::map<std::string, bool> out;
    const auto keys = store.sub_keys();
    // Checked before reading, because `read_bool` falls back to false: without this a missing
    // record would look like one in which no step is done.
    if (std::find(keys.begin(), keys.end(), installation_key(s)) == keys.end()) return out;
    store.set_path({installation_key(s)});
    // With a record present the map holds all three names, so callers may use `at`. A step that
    // the record lacks reads as false.
    for (const char* name : {"package_uploaded", "product_verified", "post_install_script"})
      out[name] = store.read_bool(std::string("step: ") + name, false);
    return out;
  }
};

TEST(DonePage, FinishAfterAProblemSavesTheRecordOnly) {
  CheckRig rig("done_finish_problem");
  Records records;
  // Only the situation part of the row matters here, since `shape` does not read the expectations
  // behind it.
  shape(rig, {"problem", chosen::fresh, true, true, false, true, true, true, true, "", false,
              false, false, true});
  // With this address and the interactive script there would be a page to open, so the empty
  // result below comes from the problem.
  rig.ctx->set_http_url("http://example.com/");
  // Marked before `finish`, to show that the progress made up to the problem reaches the saved
  // record.
  rig.ctx->set_step(Step::package_uploaded, true);
  DonePage page(*rig.ctx, true, records.roots);
  // Both boxes are passed as ticked on purpose: the problem has to win over them.
  const DonePage::Finish f = page.finish(true, true);
  EXPECT_TRUE(f.record_saved);
  EXPECT_FALSE(f.run_configurator);
  EXPECT_EQ(f.readme_path, "");
  EXPECT_EQ(f.post_install_page, "");
  const auto steps = records.steps(rig.ctx->settings());
  // Stops the test when no record was found; `at` on an empty map would throw.
  ASSERT_FALSE(steps.empty());
  EXPECT_TRUE(steps.at("package_uploaded"));
  EXPECT_FALSE(steps.at("post_install_script"));
  // This is the first name a readme copy tries, so it would hold the text if one had been written.
  EXPECT_TRUE(tvtest::TempDir::read_file((rig.pkg.root / "Installer-Readme-0.txt").string()).empty());
}

TEST(DonePage, FinishOpensWhatWasAskedForAndRecordsThePostInstallStep) {
  // The boxes decide about the readme and the configuration tool only. The post-install page is
  // returned and its step recorded in both rounds, ticked or not.
  for (bool boxes : {true, false}) {
    CheckRig rig("done_finish");
    Records records;
    shape(rig, {"success", chosen::fresh, false, true, false, true, true, true, true, "", true,
                true, true, true});
    rig.ctx->set_http_url("http://example.com/");
    DonePage page(*rig.ctx, false, records.roots);
    const DonePage::Finish f = page.finish(boxes, boxes);
    EXPECT_TRUE(f.record_saved);
    EXPECT_EQ(f.run_configurator, boxes);
    EXPECT_EQ(f.post_install_page, "http://example.com/shop/post-install.php");
    // A path is expected exactly when the box was ticked.
    EXPECT_EQ(f.readme_path.empty(), !boxes);
    if (boxes) {
      // Beside the log, never in a shared temporary folder.
      EXPECT_TRUE(fs::equivalent(fs::path(f.readme_path).parent_path(), rig.pkg.root));
      EXPECT_EQ(test::slurp(f.readme_path), "Read me.");
      EXPECT_NE(tvtest::private_to_user(f.readme_path), false);
    }
    // Checked in the context and then in the record read back from storage. `finish` therefore has
    // to mark the step before it saves; marked afterwards, it would be missing from the second
    // check.
    EXPECT_TRUE(rig.ctx->step(Step::post_install_script));
    EXPECT_TRUE(records.steps(rig.ctx->settings()).at("post_install_script"));
  }
}

TEST(DonePage, ConfigurationToolRunsOnlyWithConfigurationFiles) {
  for (bool files : {true, false}) {
    CheckRig rig("done_configurator");
    Records records;
    rig.ctx->set_chosen_action(chosen::configure);
    if (files) rig.ctx->package().config_files.push_back({"config.php", "<?php"});
    // The configure box is ticked in both rounds, so the package's configuration files alone
    // decide the result.
    EXPECT_EQ(DonePage(*rig.ctx, false, records.roots).finish(false, true).run_configurator, files);
  }
}

TEST(ReadmeCopy, NamesThatCannotBeOpenedAreSkipped) {
  tvtest::TempDir dir("tarvolo-readme");
  // A folder, and a link planted in place of a name: neither is written through.
  fs::create_directories(dir.file("Installer-Readme-0.txt"));
  const std::string sentinel = dir.write("sentinel", "unchanged");
  std::error_code ec;
  fs::create_symlink(sentinel, dir.file("Installer-Readme-1.txt"), ec);
  // Creating links can be refused, for instance for lack of rights. The skip ends the whole test,
  // including the part about the blocked folder further down.
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  // Number 0 is a folder and number 1 a link, so the copy lands on number 2.
  EXPECT_EQ(write_readme_copy(dir.path(), "text"), dir.file("Installer-Readme-2.txt"));
  EXPECT_EQ(dir.read("Installer-Readme-2.txt"), "text");
  // Had the link been followed, the text would have replaced the content of this file.
  EXPECT_EQ(dir.read("sentinel"), "unchanged");

  // Together with the two calls below, this occupies numbers 0 to 9. Number 10 would still be
  // free, so the empty result also shows that the search ends within these ten names.
  for (int i = 2; i < 10; ++i)
    fs::create_directories(dir.file("blocked/Installer-Readme-" + std::to_string(i) + ".txt"));
  fs::create_directories(dir.file("blocked/Installer-Readme-0.txt"));
  fs::create_directories(dir.file("blocked/Installer-Readme-1.txt"));
  EXPECT_EQ(write_readme_copy(dir.file("blocked"), "text"), "");
}

}  // namespace
}  // namespace tv
