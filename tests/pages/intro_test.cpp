// The intro page's decisions on a real install context and record: what it offers for the
// recorded installations and their stages, when Next is enabled, what the Next rule loads or
// resets, what leaving the page clears, and deleting rows.
#include <gtest/gtest.h>

#include "platform/paths.h"

#include "engine/pages/intro.h"
#include "engine/pages/page_helpers.h"
#include "pages/frame_rig.h"
#include "transfer/transfer_switches.h"

namespace tv {
namespace {

using test::FrameRig;
using test::local_target;
using test::remote_target;
using test::steps;
using C = IntroChoice;

// Spliced into the rig's package description, hence the leading comma. A package that lists config
// files is one that can be configured.
constexpr const char* kConfigFiles =
    R"(, "config_files": [{"path": "config.php", "source": "shop/index.php"}])";

TEST(IntroPageDecisions, WelcomeTexts) {
  FrameRig rig("intro_welcome");
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  EXPECT_EQ(page.title(), "Welcome to the Shop\nInstallation Wizard.");
  EXPECT_EQ(page.welcome(),
            "This wizard will install Shop\nonto your local machine or onto a remote server.\n\n"
            "Click Next to continue, or Cancel to exit.");
}

// Choices appear when there is something to do with a recorded installation: continue an
// unfinished one, or configure one if the package has config files. Finished installations of a
// package without config files are still listed as rows, but bring no choices.
TEST(IntroPageDecisions, WhatIsOfferedForTheRecordedInstallations) {
  struct Case {
    const char* what;
    bool config_files;
    std::vector<std::string> stages;  // one recorded installation per entry, by step letters
    bool choices, configure, continue_install;
  };
  const Case cases[] = {
      {"nothing recorded", true, {}, false, false, false},
      {"only finished ones, nothing to configure", false, {"uvp", "uvpc"}, false, false, false},
      {"only finished ones, configurable", true, {"uvp", "uvpc"}, true, true, false},
      {"an unfinished one", false, {"uvp", "uv"}, true, false, true},
      {"unfinished and configurable", true, {"u"}, true, true, true},
  };
  for (const Case& c : cases) {
    FrameRig rig("intro_offer", c.config_files ? kConfigFiles : "");
    int n = 0;
    // Each record gets a folder of its own (/srv/site0, /srv/site1), because installations are
    // told apart by a key made from their target.
    for (const std::string& s : c.stages)
      rig.add_record(local_target("/srv/site" + std::to_string(n++)), steps(s));
    IntroPage page(*rig.ctx, *rig.frame, rig.roots);
    // Asked before the records are listed: the answer rests on the package alone, so it is true
    // even in the row with nothing recorded.
    EXPECT_EQ(page.configure_possible(), c.config_files) << c.what;
    const IntroPage::Offer offer = page.list_previous();
    EXPECT_EQ(offer.choices, c.choices) << c.what;
    EXPECT_EQ(offer.configure, c.configure && c.choices) << c.what;
    EXPECT_EQ(offer.continue_install, c.continue_install) << c.what;
    EXPECT_EQ(page.rows().size(), c.stages.size()) << c.what;
    // The message comes together with the choices; without choices it must be empty.
    EXPECT_EQ(offer.message.empty(), !c.choices) << c.what;
  }
}

// With v and p done, the stage is configured or installed, depending on c. With v but no p it is
// incomplete, even if c is set. Without v only u counts, giving uploaded or not uploaded. So "vpc"
// is configured although u is missing, and "pc" is not uploaded. Every stage other than configured
// and installed is unfinished.
TEST(IntroPageDecisions, RowsShowTargetVersionAndStage) {
  struct Case {
    std::string steps;
    std::string stage;
    bool unfinished;
  };
  const Case cases[] = {
      {"uvpc", "configured", false}, {"vpc", "configured", false}, {"uvp", "installed", false},
      {"uvc", "incomplete", true},   {"v", "incomplete", true},    {"uc", "uploaded", true},
      {"u", "uploaded", true},       {"", "not uploaded", true},   {"pc", "not uploaded", true},
  };
  for (const Case& c : cases) {
    FrameRig rig("intro_rows");
    rig.add_record(remote_target("ftp.example.com", "joe", "www"), steps(c.steps), "2.0");
    IntroPage page(*rig.ctx, *rig.frame, rig.roots);
    page.list_previous();
    ASSERT_EQ(page.rows().size(), 1u);
    const PreviousInstallation& row = page.rows()[0];
    EXPECT_EQ(row.version_stage, "2.0 (" + c.stage + ")") << c.steps;
    EXPECT_EQ(row.unfinished, c.unfinished) << c.steps;
    EXPECT_EQ(row.domain, "ftp.example.com");
    // The folder of the target joined with the package's folder name, not the recorded folder
    // alone.
    EXPECT_EQ(row.directory, "www/shop");
    EXPECT_EQ(row.user, "joe");
    EXPECT_EQ(row.key, installation_key(remote_target("ftp.example.com", "joe", "www")));
  }
  FrameRig rig("intro_local_row");
  rig.add_record(local_target("/srv/www/"), steps("u"));
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  page.list_previous();
  ASSERT_EQ(page.rows().size(), 1u);
  // A local target has no host or user, so a fixed text fills the domain column and the user stays
  // empty.
  EXPECT_EQ(page.rows()[0].domain, "Local Install");
  // Shown in the system's own form.
  EXPECT_EQ(page.rows()[0].directory, display_path("/srv/www/shop"));
  EXPECT_EQ(page.rows()[0].user, "");
}

// Fresh and none need no row. Configure needs a row, and continue_install needs one that is
// unfinished.
TEST(IntroPageDecisions, NextEnabledByChoiceAndRow) {
  FrameRig rig("intro_enabled", kConfigFiles);
  rig.add_record(local_target("/a"), steps("uvp"));  // ran to its post-install script
  rig.add_record(local_target("/b"), steps("uv"));   // incomplete
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  page.list_previous();
  // Finds a row by its folder, so the test does not depend on the order in which the page lists
  // the records. A folder that is not found fails the test and yields 0, letting the remaining
  // cases run.
  auto row_of = [&](const std::string& dir) -> size_t {
    for (size_t i = 0; i < page.rows().size(); ++i)
      if (page.rows()[i].directory == display_path(dir + "/shop")) return i;
    ADD_FAILURE() << dir;
    return 0;
  };
  const size_t finished = row_of("/a"), incomplete = row_of("/b");
  struct Case {
    C choice;
    std::optional<size_t> row;
    bool enabled;
  };
  // Index 7 lies beyond the two rows and stands for a stale selection: Next must be disabled, not
  // read past the end of the list.
  const Case cases[] = {
      {C::fresh, std::nullopt, true},       {C::fresh, finished, true},
      {C::none, std::nullopt, true},        {C::configure, std::nullopt, false},
      {C::configure, finished, true},       {C::continue_install, std::nullopt, false},
      {C::continue_install, finished, false}, {C::continue_install, incomplete, true},
      {C::continue_install, size_t{7}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page.next_enabled(c.choice, c.row), c.enabled)
        << int(c.choice) << " row " << (c.row ? int(*c.row) : -1);
}

// next() copies the recorded target and its steps into the context, tells the frame that a record
// is selected, and returns the following page, here the FTP account because the target is remote.
TEST(IntroPageDecisions, NextLoadsTheSelectedInstallation) {
  FrameRig rig("intro_load", kConfigFiles);
  InstallSettings saved = remote_target("ftp.example.com", "joe", "www", "shop-1");
  rig.add_record(saved, steps("uvp"), "2.0", /*passive=*/false);
  // A password typed for another account must not survive the load. The check below expects it to
  // be empty.
  rig.ctx->settings().ftp_password = "typed before";
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  page.list_previous();
  EXPECT_EQ(page.next(C::configure, size_t{0}), PageId::ftp_account);
  const InstallSettings& s = rig.ctx->settings();
  EXPECT_TRUE(s.remote);
  EXPECT_EQ(s.ftp_host, "ftp.example.com");
  EXPECT_EQ(s.ftp_user, "joe");
  // The port comes from the recorded target and differs from 21, the value a cleared context gets,
  // so a load that skipped the port would show here.
  EXPECT_EQ(s.ftp_port, 2121);
  EXPECT_EQ(s.package_folder_name, "shop-1");
  EXPECT_EQ(s.ftp_password, "");
  EXPECT_TRUE(rig.ctx->step(Step::product_verified));
  EXPECT_TRUE(rig.ctx->step(Step::post_install_script));
  EXPECT_TRUE(GetActiveMode());  // recorded with passive mode off
  EXPECT_TRUE(rig.frame->record_selected);
  // The frame receives the loaded settings too. The assertion guards the access to the optional on
  // the next line.
  ASSERT_TRUE(rig.frame->loaded_settings.has_value());
  EXPECT_EQ(rig.frame->loaded_settings->http_url, "http://ftp.example.com/www/");
}

// next() loads a record once for a selection. Repeating it with the same row keeps what later
// pages changed, until choice_changed() makes the next call load the record again.
TEST(IntroPageDecisions, WhatTheUserChangedLaterIsKeptUntilTheSelectionChanges) {
  FrameRig rig("intro_keep", kConfigFiles);
  rig.add_record(remote_target("ftp.example.com", "joe", "www"), steps("u"));
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  page.list_previous();
  page.next(C::continue_install, size_t{0});
  // Leaving forward and coming back, as the wizard does, must not by itself cause a reload.
  page.leaving(C::continue_install, true);
  rig.ctx->settings().ftp_dir = "changed on a later page";
  // Back on the intro page, Next again without touching anything.
  page.leaving(C::continue_install, false);
  EXPECT_EQ(page.next(C::continue_install, size_t{0}), PageId::ftp_account);
  EXPECT_EQ(rig.ctx->settings().ftp_dir, "changed on a later page");
  // Called although the choice and row stay the same: the notification alone is enough, and the
  // recorded folder "www" then replaces the later change.
  page.choice_changed();
  page.next(C::continue_install, size_t{0});
  EXPECT_EQ(rig.ctx->settings().ftp_dir, "www");
}

// A fresh start must not inherit progress, or steps would count as done for an installation that
// has not begun. The steps and both check flags are therefore set first, and next() has to clear
// them. It also provides a work folder name.
TEST(IntroPageDecisions, FreshStartsOver) {
  FrameRig rig("intro_fresh", R"(, "license": {"name": "L.txt", "text": "l"})");
  rig.ctx->steps() = steps("uvpc");
  rig.ctx->check_flags().account_checked = true;
  rig.ctx->check_flags().web_checked = true;
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  page.list_previous();
  EXPECT_EQ(page.next(C::fresh, std::nullopt), PageId::license);
  EXPECT_EQ(rig.ctx->steps(), ProgressSteps{});
  EXPECT_FALSE(rig.ctx->check_flags().account_checked);
  EXPECT_FALSE(rig.ctx->check_flags().web_checked);
  EXPECT_FALSE(rig.frame->record_selected);
  EXPECT_FALSE(rig.ctx->work_folder_name().empty());
}

// The clearing happens on the change from continue_install to fresh, which leaving() detects from
// the action stored earlier. A second leave with fresh finds no change and keeps the settings.
TEST(IntroPageDecisions, BackToFreshClearsWhatTheContinuedOneLoaded) {
  FrameRig rig("intro_back_fresh");
  rig.add_record(remote_target("ftp.example.com", "joe", "www"), steps("u"));
  rig.add_record(local_target("/srv/www"), steps("u"));
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  page.list_previous();
  page.next(C::continue_install, size_t{0});
  page.leaving(C::continue_install, true);
  EXPECT_EQ(rig.ctx->chosen_action(), chosen::continue_install);
  // Entered after the record was loaded, so this shows that the web login is cleared along with
  // the loaded values.
  rig.ctx->set_http_login("web", "secret");
  page.leaving(C::fresh, false);
  EXPECT_EQ(rig.ctx->chosen_action(), chosen::fresh);
  const InstallSettings& s = rig.ctx->settings();
  EXPECT_EQ(s.ftp_host, "");
  EXPECT_EQ(s.ftp_dir, "");
  EXPECT_EQ(s.ftp_user, "");
  // Cleared does not mean empty for every field: the port goes back to 21 and the web address to
  // the bare scheme.
  EXPECT_EQ(s.ftp_port, 21);
  EXPECT_EQ(s.http_url, "http://");
  EXPECT_EQ(s.http_user, "");
  EXPECT_EQ(s.http_password, "");
  EXPECT_EQ(s.local_dir, "");
  // Fresh again keeps what a fresh install typed meanwhile.
  rig.ctx->settings().local_dir = "/typed";
  page.leaving(C::fresh, true);
  EXPECT_EQ(rig.ctx->settings().local_dir, "/typed");
}

// remove() returns the row to select next: the same index if a row has moved into it, otherwise
// the new last row, or nothing if the list is empty. Starting with three rows, removing 2 gives 1,
// and removing 0 then gives 0.
TEST(IntroPageDecisions, DeletingRows) {
  FrameRig rig("intro_delete");
  for (const char* dir : {"/a", "/b", "/c"}) rig.add_record(local_target(dir), steps("u"));
  IntroPage page(*rig.ctx, *rig.frame, rig.roots);
  page.list_previous();
  ASSERT_EQ(page.rows().size(), 3u);
  const std::string last_key = page.rows()[2].key;
  EXPECT_EQ(page.remove(2), std::optional<size_t>(1));  // the last row: the new last
  EXPECT_EQ(page.remove(0), std::optional<size_t>(0));  // the one now in its place
  // Only one row is left, so index 5 is out of range: nothing is removed, as the size check below
  // confirms.
  EXPECT_EQ(page.remove(5), std::nullopt);
  ASSERT_EQ(page.rows().size(), 1u);
  EXPECT_EQ(page.remove(0), std::nullopt);  // the only row: nothing left to select
  EXPECT_TRUE(page.rows().empty());
  // Gone from the record too.
  IntroPage again(*rig.ctx, *rig.frame, rig.roots);
  // A second page on the same frame lists the records afresh, so a deletion that only touched the
  // first page's rows would show up here.
  EXPECT_FALSE(again.list_previous().choices);
  EXPECT_TRUE(again.rows().empty());
  EXPECT_NE(last_key, "");
}

// Sizes are tried from 20 downwards in steps of 2. At 10 pixels per point, 16 gives 160, which is
// too wide, and 14 gives 140, which fits.
TEST(IntroPageDecisions, PictureNameSize) {
  // Points -> width: the first size at most 151 pixels wide, 6 when none is.
  EXPECT_EQ(fit_name_point_size([](int pt) { return pt * 7; }), 20);
  EXPECT_EQ(fit_name_point_size([](int pt) { return pt * 10; }), 14);
  EXPECT_EQ(fit_name_point_size([](int pt) { return 152; }), 6);
  std::vector<int> asked;
  fit_name_point_size([&](int pt) {
    asked.push_back(pt);
    return 1000;
  });
  // Seven sizes are measured when none fits. The fallback 6 is returned without being measured, so
  // even it may be wider than the limit.
  EXPECT_EQ(asked, (std::vector<int>{20, 18, 16, 14, 12, 10, 8}));
}

}  // namespace
}  // namespace tv
