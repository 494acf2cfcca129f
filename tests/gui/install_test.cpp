// Whole installations through the wizard: from the intro page over the review page and the
// actions page (the real installation chain and its tasks) to the done page and Finish, into a
// folder of this machine; the files must arrive byte for byte and the record must be saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "gui/target_rig.h"
#include "gui/wizard_rig.h"
#include "support/test_support.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/wizard/http_page.h"
#include "ui/wizard/install_location_page.h"
#include "platform/record_store.h"
#include "support/temp_dir.h"
#include "support/mailer.h"
#include "engine/report/error_report.h"
#include "ui/dialogs/contact_details_dlg.h"
#include "ui/dialogs/error_dlg.h"
#include "ui/wizard/actions_page.h"
#include "ui/wizard/done_page.h"
#include "ui/common/header_strip.h"
#include "ui/wizard/intro_page.h"
#include "ui/wizard/license_page.h"
#include "ui/wizard/review_page.h"

namespace guitest {
namespace {

namespace fs = std::filesystem;
using tv::PageId;

std::string label(wxWindow* w) { return text(w->GetLabel()); }

void expect_not_clipped(wxWindow* top, const std::string& where) {
  for (const std::string& c : clipped_controls(top)) ADD_FAILURE() << where << ": " << c;
}

// Where each value of the summary box starts on the screen (x), by its label: the first
// character after the run of tabs that follows the label ("\tHost:\t\t127.0.0.1:21").
std::map<std::string, int> value_columns(wxTextCtrl* summary) {
  std::map<std::string, int> xs;
  long start = 0;
  for (const wxString& line : wxSplit(summary->GetValue(), '\n', '\0')) {
    const int label_end = line.Find('\t') == 0 ? line.Mid(1).Find('\t') : wxNOT_FOUND;
    if (label_end > 0) {
      size_t value = size_t(label_end) + 1;
      while (value < line.length() && line[value] == '\t') ++value;
      xs[text(line.Mid(1, size_t(label_end)))] = summary->PositionToCoords(start + long(value)).x;
    }
    start += long(line.length()) + 1;
  }
  return xs;
}

// Every value starts in the one column.
bool values_aligned(wxTextCtrl* summary) {
  const auto xs = value_columns(summary);
  if (xs.empty()) return false;
  const int x = xs.begin()->second;
  return x > 0 && std::all_of(xs.begin(), xs.end(), [x](const auto& e) { return e.second == x; });
}

// Every regular file below `dir`, by its path relative to `dir`.
std::map<std::string, std::string> files_below(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      out[fs::relative(e.path(), dir).string()] = tvtest::TempDir::read_file(e.path().string());
  return out;
}

// The package's one saved installation: its step flags by name; empty when there is none.
std::map<std::string, bool> saved_steps(const std::string& id, const std::string& name) {
  tv::RecordStore store("Veltrax", {"Tarvolo", id, name});
  std::map<std::string, bool> out;
  const auto keys = store.sub_keys();
  if (keys.size() != 1) return out;
  store.set_path({keys[0]});
  for (const char* s : {"package_uploaded", "product_verified", "post_install_script"})
    out[s] = store.read_bool(std::string("step: ") + s, false);
  return out;
}

// From the intro page to the review page on the local road into `folder`.
void to_review(WizardRig& rig, const std::string& folder, DialogScript& script) {
  MyWizard& w = rig.wizard();
  for (int i = 0; i < 10 && rig.shown() != PageId::review && !testing::Test::HasFailure(); ++i) {
    if (rig.shown() == PageId::license)
      choose(rig.page<WizardPage_License>(PageId::license)->accept());
    forward(w, folder, script);
  }
  ASSERT_EQ(rig.shown(), PageId::review);
}

TEST(Install, LocalFromIntroToDone) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  RecordingOpener opener;
  MyWizard& w = rig.wizard();
  const std::string folder = home.dir().file("www");
  fs::create_directories(folder);
  DialogScript script;
  ASSERT_NO_FATAL_FAILURE(to_review(rig, folder, script));

  auto* review = rig.page<WizardPage_Review>(PageId::review);
  EXPECT_EQ(text(review->header()->title()), "Ready to Install");
  EXPECT_EQ(text(review->header()->subtitle()), "Installation may now proceed");
  EXPECT_EQ(review->summary()->GetId(), 10049);
  EXPECT_FALSE(review->summary()->IsEditable());
  EXPECT_EQ(text(review->summary()->GetValue()),
            "Installation type:\n\tLocal install\n\nDestination Location:\n\t" + folder +
                "/guestbook\n\n");
  EXPECT_EQ(label(w.next_button()), "Install");
  EXPECT_TRUE(w.back_button()->IsEnabled());
  EXPECT_TRUE(screenshot(&w, "60-review"));
  expect_not_clipped(&w, "review");
  EXPECT_TRUE(wait_for([&] { return !vertical_scroll_bar_shown(review->summary()); }))
      << "five lines fit the box";
  // Back restores Next's own label; coming back shows "Install" again.
  rig.back();
  EXPECT_EQ(label(w.next_button()), "&Next >");
  forward(w, folder, script);
  ASSERT_EQ(rig.shown(), PageId::review);
  EXPECT_EQ(label(w.next_button()), "Install");

  script.shown.clear();  // the web server question on the way
  rig.next();
  ASSERT_NE(rig.shown(), PageId::review);
  if (rig.shown() == PageId::actions) {
    EXPECT_FALSE(w.next_button()->IsEnabled());
    EXPECT_FALSE(w.back_button()->IsEnabled());
  }
  ASSERT_TRUE(wait_for([&] { return rig.shown() == PageId::done; }, 60000));
  auto* actions = rig.page<WizardPage_Actions>(PageId::actions);
  ASSERT_NE(actions->chain(), nullptr);
  EXPECT_TRUE(actions->chain()->finished());
  EXPECT_FALSE(actions->chain()->install_problem());
  EXPECT_EQ(actions->shown_view().task, "Removing temporary files") << "the last step shown";
  EXPECT_TRUE(script.shown.empty()) << script.shown.front().message;

  // Every file of the package, byte for byte, and nothing of the work folder left.
  const std::string sample = std::string(TARVOLO_SOURCE_DIR) + "/examples/sample/app/guestbook";
  EXPECT_EQ(files_below(folder + "/guestbook"), files_below(sample));

  auto* done = rig.page<WizardPage_Done>(PageId::done);
  EXPECT_EQ(label(done->title()), "Install wizard Completed");
  EXPECT_EQ(label(done->message()),
            "This wizard has successfully completed all installation tasks.\nThe application "
            "must be configured before use.\n\nClick Finish to exit the wizard and configure\n"
            "Guestbook.\n");
  EXPECT_TRUE(done->view_readme()->IsShown());
  EXPECT_FALSE(done->view_readme()->GetValue());
  EXPECT_TRUE(done->run_configuration_tool()->IsShown()) << "the sample has a configuration file";
  EXPECT_TRUE(done->run_configuration_tool()->GetValue());
  EXPECT_EQ(label(w.next_button()), "&Finish");
  EXPECT_TRUE(w.next_button()->IsEnabled());
  EXPECT_FALSE(w.back_button()->IsEnabled());
  EXPECT_FALSE(w.cancel_button()->IsEnabled());
  drain();  // a hint would come right after the page
  EXPECT_TRUE(script.shown.empty()) << "no permissions hint for a local installation";
  EXPECT_EQ(label(done->where_label(0)), "Installed in:");
  EXPECT_EQ(label(done->where_value(0)), folder + "/guestbook/");
  EXPECT_FALSE(done->where_label(1)->IsShown()) << "no web address: the server was not running yet";
  EXPECT_TRUE(screenshot(&w, "62-done"));
  expect_not_clipped(&w, "done");

  done->view_readme()->SetValue(true);
  rig.next();
  EXPECT_FALSE(w.IsShown());
  EXPECT_EQ(w.GetReturnCode(), wxID_OK);
  EXPECT_TRUE(done->finished().record_saved);
  EXPECT_TRUE(done->finished().run_configurator);
  // The readme copy is opened; the post-install page is not: no web server was given.
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(fs::path(opener.opened[0]).filename(), "Installer-Readme-0.txt");
  EXPECT_EQ(tvtest::TempDir::read_file(opener.opened[0]), rig.ctx().readme_text());
  const auto steps = saved_steps("4711", "Guestbook");
  ASSERT_FALSE(steps.empty()) << "no installation record";
  EXPECT_TRUE(steps.at("package_uploaded"));
  EXPECT_TRUE(steps.at("product_verified"));
}

// A local installation into a folder that a PHP server serves: the web test passes on the HTTP
// page, the files are unpacked, the post-install script runs through the web server and its
// reply is shown; the done page offers the post-install page only when the script has not run.
TEST(Install, LocalIntoAFolderServedByTheWebServer) {
  TargetRig t({}, {{"app/shop/post-install.php", "<?php echo 'Shop is ready';"},
                   {"app/shop/lib/data.txt", "line one\r\nline two\n"}});
  tvtest::TempDir root("tarvolo-gui-local-web");
  tvtest::PhpServer web(root.path());
  const std::string folder = root.file("site");
  fs::create_directories(folder);
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(false));
  t.install_location()->panel()->folder->SetValue(wxString::FromUTF8(folder));
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000));
  t.http()->panel()->address->SetValue(wxString::FromUTF8(web.url("site/")));
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::review; }, 60000))
      << label(t.http()->panel()->status);
  EXPECT_TRUE(t.ctx().check_flags().web_checked);
  const std::string summary = text(t.rig().page<WizardPage_Review>(PageId::review)->summary()->GetValue());
  EXPECT_NE(summary.find("\tLocal install\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("\tDirectory URL:\t" + web.url("site/") + "\n"), std::string::npos) << summary;

  DialogScript script;
  script.answer(wxID_OK);  // the post-install script's reply
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::done; }, 120000))
      << label(t.rig().page<WizardPage_Actions>(PageId::actions)->panel()->task);
  EXPECT_FALSE(t.wizard().frame().install_problem);
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message, "Shop is ready");
  EXPECT_TRUE(t.ctx().step(tv::Step::post_install_script));
  EXPECT_EQ(files_below(folder + "/shop"),
            (std::map<std::string, std::string>{{"index.php", "<?php echo 'shop';"},
                                                {"post-install.php", "<?php echo 'Shop is ready';"},
                                                {"lib/data.txt", "line one\r\nline two\n"}}))
      << "the package's files, byte for byte, and no work folder";
  auto* done = t.rig().page<WizardPage_Done>(PageId::done);
  EXPECT_EQ(label(done->where_label(0)), "Installed in:");
  EXPECT_EQ(label(done->where_value(0)), folder + "/shop/");
  EXPECT_EQ(label(done->where_label(1)), "Web address:");
  EXPECT_EQ(label(done->where_value(1)), web.url("site/") + "shop/");
  EXPECT_TRUE(done->where_value(1)->IsShown());
  EXPECT_TRUE(screenshot(&t.wizard(), "69-done-local-web"));
  expect_not_clipped(&t.wizard(), "local done page with its web address");
  t.next();
  EXPECT_TRUE(done->finished().record_saved);
  EXPECT_TRUE(done->finished().post_install_page.empty()) << "the script has run already";
}

// The page shows the figures it has: its timer has drawn what the reports so far brought (the
// task is held, so nothing new comes to change them).
bool shows_latest(WizardPage_Actions* actions) {
  const tv::ProgressView& v = actions->view();
  Wizard_Panel_Actions* p = actions->panel();
  return label(p->task) == v.task && label(p->step) == v.step && label(p->overall_line) == v.overall_line &&
         p->overall_gauge->GetValue() == v.overall_gauge && p->file_gauge->GetValue() == v.file_gauge;
}

// The statuses the actions page receives once Cancel has started the removal.
void record_removal_statuses(WizardPage_Actions* actions, MyWizard& wizard,
                             std::vector<tv::Status>& statuses) {
  actions->report_seen = [&wizard, &statuses](const tv::ChainEvent& e) {
    const auto* s = std::get_if<tv::StatusReport>(&e.what);
    if (s && wizard.frame().rollback_active()) statuses.push_back(s->code);
  };
}

bool removal_reported(const std::vector<tv::Status>& statuses) {
  return std::any_of(statuses.begin(), statuses.end(), [](tv::Status s) {
    return s == tv::status::removal || s == tv::status::removal_2;
  });
}

// A package big enough to catch the actions page at work: the task is held mid-way for the
// screenshot. Reports come much faster than the page redraws.
struct BigPackage {
  std::map<std::string, std::string> files;  // "app/big/..." -> bytes
  std::string installer;
};

BigPackage big_package(const std::string& folder) {
  BigPackage b;
  auto& files = b.files;
  std::mt19937 rng(5);
  for (int i = 0; i < 24; ++i) {
    std::string data(1 << 20, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    files["app/big/data/part-" + std::to_string(i) + ".bin"] = data;
  }
  std::map<std::string, std::string> tree = files;
  for (const char* helper : {"util", "util2", "setup", "encoded"})
    tree[std::string("helpers/") + helper + ".php"] = "<?php";
  const std::string installer = build_package(
      folder,
      R"({"package_name": "Big", "packager_version": "3.0", "product_version": "2.0",
          "archive_folder_name": "big", "package_id": 78, "offer_local_install": true,
          "utility_file_1": {"name": "tv-util.php", "file": "helpers/util.php"},
          "utility_file_2": {"name": "tv-util2.php", "file": "helpers/util2.php"},
          "setup_script": {"name": "tv-setup.php", "file": "helpers/setup.php"},
          "encoded_test_file": {"name": "tv-encoded.php", "file": "helpers/encoded.php"}})",
      tree);
  b.installer = installer;
  return b;
}

TEST(Install, ActionsPageWhileFilesAreWritten) {
  TestHome home;
  const BigPackage big = big_package(home.dir().file("package"));
  const auto& files = big.files;
  WizardRig rig(big.installer);
  MyWizard& w = rig.wizard();
  const std::string folder = home.dir().file("www");
  fs::create_directories(folder);
  DialogScript script;
  ASSERT_NO_FATAL_FAILURE(to_review(rig, folder, script));
  auto* actions = rig.page<WizardPage_Actions>(PageId::actions);
  Wizard_Panel_Actions* p = actions->panel();
  EXPECT_EQ(text(p->header->title()), "Installer Actions");
  EXPECT_EQ(text(p->header->subtitle()), "Please wait while the installer carries out tasks");
  for (wxGauge* g : {p->file_gauge, p->overall_gauge}) EXPECT_EQ(g->GetRange(), 1000);

  // Hold the task once a quarter of the files is written.
  std::atomic<bool> held = false;
  hold_upload_mid_way(actions, rig.ctx(), held, 6 << 20);
  rig.next();
  ASSERT_TRUE(wait_for([&] { return held || rig.shown() != PageId::actions; }, 60000));
  if (held) {
    ASSERT_TRUE(wait_for([&] { return shows_latest(actions); }));
    EXPECT_EQ(label(p->task), "Unpacking files");
    EXPECT_EQ(label(p->file_label).rfind("File ", 0), 0u) << label(p->file_label);
    EXPECT_EQ(label(p->step).rfind("part-", 0), 0u) << label(p->step);
    EXPECT_NE(label(p->overall_line).find("KB of 24576KB ("), std::string::npos)
        << label(p->overall_line);
    EXPECT_EQ(label(p->remaining), "Calculating...");
    EXPECT_TRUE(w.cancel_button()->IsEnabled());
    EXPECT_TRUE(screenshot(&w, "61-actions"));
    expect_not_clipped(&w, "actions");
    rig.ctx().tasks().request_resume();
  } else {
    ADD_FAILURE() << "the installation ended before it could be held";
  }
  ASSERT_TRUE(wait_for([&] { return rig.shown() == PageId::done; }, 60000));
  EXPECT_FALSE(actions->chain()->install_problem());
  std::map<std::string, std::string> expected;
  for (const auto& [name, data] : files) expected[name.substr(std::string("app/big/").size())] = data;
  EXPECT_EQ(files_below(folder + "/big"), expected);
  EXPECT_GT(actions->redraws(), 0);
  EXPECT_LT(actions->redraws(), actions->reports()) << "the display is redrawn per batch of figures";
  auto* done = rig.page<WizardPage_Done>(PageId::done);
  EXPECT_FALSE(done->view_readme()->IsShown()) << "the package has no readme";
  EXPECT_FALSE(done->run_configuration_tool()->IsShown()) << "nor configuration files";
  // The close box on the done page is Finish: the complete installation stays.
  DialogScript none;
  w.Close();
  EXPECT_TRUE(none.shown.empty()) << none.shown.front().message;
  EXPECT_FALSE(w.IsShown());
  EXPECT_EQ(w.GetReturnCode(), wxID_OK);
  EXPECT_FALSE(w.frame().rollback_active());
  EXPECT_EQ(files_below(folder + "/big").size(), files.size());
  EXPECT_TRUE(done->finished().record_saved);
  EXPECT_FALSE(saved_steps("78", "Big").empty());
}

// Cancel while the files are written: Yes removes what this run made (the folder that was
// there before stays) and closes the wizard, with the removal on the actions page meanwhile.
TEST(Install, CancelOnTheActionsPageRemovesThePartialInstallation) {
  TestHome home;
  const BigPackage big = big_package(home.dir().file("package"));
  WizardRig rig(big.installer);
  MyWizard& w = rig.wizard();
  const std::string folder = home.dir().file("www");
  fs::create_directories(folder);
  tvtest::TempDir::write_file(folder + "/keep.txt", "mine");
  DialogScript script;
  ASSERT_NO_FATAL_FAILURE(to_review(rig, folder, script));
  script.shown.clear();
  auto* actions = rig.page<WizardPage_Actions>(PageId::actions);
  std::atomic<bool> held = false;
  hold_upload_mid_way(actions, rig.ctx(), held, 6 << 20);
  rig.next();
  ASSERT_TRUE(wait_for([&] { return held || rig.shown() != PageId::actions; }, 60000));
  ASSERT_TRUE(held) << "the installation ended before it could be held";
  ASSERT_TRUE(fs::exists(folder + "/big"));
  std::vector<tv::Status> statuses;
  record_removal_statuses(actions, w, statuses);
  script.answer(wxID_YES);
  click(w.cancel_button());
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_NE(script.shown[0].message.find("Installation is not complete."), std::string::npos);
  ASSERT_TRUE(wait_for([&] { return !w.IsShown(); }, 60000));
  EXPECT_EQ(w.GetReturnCode(), wxID_CANCEL);
  EXPECT_TRUE(removal_reported(statuses)) << "the removal reports to the page";
  EXPECT_EQ(actions->view().task, "Removing partial installation") << "and the page shows it";
  EXPECT_FALSE(actions->chain()->finished()) << "the chain stopped at Cancel";
  EXPECT_NE(actions->chain()->current_task(), tv::EngineTask::tidy);
  EXPECT_TRUE(w.frame().rollback_active());
  EXPECT_FALSE(fs::exists(folder + "/big")) << "what this run made is removed";
  EXPECT_EQ(tvtest::TempDir::read_file(folder + "/keep.txt"), "mine") << "what was there stays";
  EXPECT_EQ(script.shown.size(), 1u) << "everything was removed: no warning";
  EXPECT_TRUE(saved_steps("78", "Big").empty()) << "no record of a cancelled installation";
  EXPECT_EQ(BusyCursor::depth(), 0);
}

std::string cell(wxListCtrl* list, long row, int column) { return text(list->GetItemText(row, column)); }

const char* const kConfigJson =
    R"("config_files": [{"path": "config.php", "source": "shop/config.php", "mode": "666"}])";

// A package file the server refuses three times (five connections, two, then one): the Retry
// question comes in the error dialog with the report offer; the report reaches the mailer and
// Cancel gives up. The done page says so and the record is saved. A second run continues that
// installation from the record and completes it; a third offers to configure it.
TEST(Install, RefusedUploadReportedThenASecondRunContinues) {
  tv::report_offer_flags() = {};
  const std::string config = "<?php $db = 'x';\r\n";
  TargetRig t({}, {{"app/shop/post-install.php", "<?php echo 'Shop is ready';"},
                   {"app/shop/config.php", config},
                   {"app/shop/lib/data.bin", "refused once per connection count"}},
              kConfigJson);
  tvtest::FtpServer ftp(std::vector<std::string>{"--stor-fail", "553", "--stor-fail-match", "data.bin",
                                                 "--stor-fail-count", "3"});
  tvtest::PhpServer web(ftp.root());
  tvtest::Mailer mailer;
  ASSERT_NO_FATAL_FAILURE(t.remote_to_review(ftp, web.url("www/")));
  t.rig().page<WizardPage_Actions>(PageId::actions)->mailers = {mailer.url(), mailer.url()};

  DialogScript script;
  std::string error_text, log_when_sent;
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    error_text = text(d->message()->GetLabel());
    EXPECT_TRUE(d->send_log()->IsShown());
    EXPECT_TRUE(d->send_log()->GetValue());
    EXPECT_EQ(text(d->ok_button()->GetLabel()), "Retry");
    EXPECT_TRUE(d->cancel_button()->IsShown());
    EXPECT_TRUE(screenshot(d, "66-error-upload"));
    click(d->cancel_button());  // give up; the box stays checked: send the report
  });
  on_dialog<CContactDetailsDlg>(script, [&](CContactDetailsDlg* d) {
    d->name()->ChangeValue("Jane Doe");
    log_when_sent = t.log();
    click(d->send_button());
  });
  script.answer(wxID_OK);  // "The report was sent successfully."
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::done; }, 120000))
      << label(t.rig().page<WizardPage_Actions>(PageId::actions)->panel()->task);
  EXPECT_EQ(error_text.rfind("An error was encountered while uploading files to the FTP server.", 0), 0u)
      << error_text;
  EXPECT_NE(error_text.find("553 File name not allowed."), std::string::npos) << error_text;
  EXPECT_NE(error_text.find("Would you like to send a log"), std::string::npos) << error_text;
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message, "The report was sent successfully.");

  const auto reports = mailer.requests();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].verdict, "OK");
  const auto& f = reports[0].fields;
  ASSERT_EQ(f.size(), 8u);
  std::vector<std::string> names;
  for (const auto& [name, value] : f) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"name", "email", "tel", "msg", "log", "package-name",
                                             "manufacturer", "manufacturer-email"}));
  EXPECT_EQ(f[0].second, "Jane Doe");
  EXPECT_EQ(f[1].second, "");
  EXPECT_EQ(f[3].second.rfind("An error was encountered while uploading files to the FTP server.\n", 0), 0u);
  EXPECT_EQ(f[3].second.substr(f[3].second.size() - 7), "\nRetry?") << "the error without the offer";
  EXPECT_EQ(f[4].second, log_when_sent);
  EXPECT_EQ(f[5].second, "Shop");
  EXPECT_EQ(f[6].second, "not set");

  EXPECT_TRUE(t.wizard().frame().install_problem);
  auto* done = t.rig().page<WizardPage_Done>(PageId::done);
  EXPECT_EQ(label(done->message()),
            "A problem occured during installation.\n\nYou may run this installer again to "
            "complete the tasks.\n");
  EXPECT_FALSE(done->view_readme()->IsShown());
  EXPECT_FALSE(done->run_configuration_tool()->IsShown());
  EXPECT_TRUE(screenshot(&t.wizard(), "65-done-problem"));
  t.next();
  EXPECT_EQ(t.wizard().GetReturnCode(), wxID_OK);
  EXPECT_TRUE(done->finished().record_saved);
  auto steps = saved_steps("77", "Shop");
  ASSERT_FALSE(steps.empty());
  EXPECT_FALSE(steps.at("package_uploaded"));

  // The second run: the intro page lists the unfinished installation; continuing it loads the
  // account from the record and the upload completes.
  t.restart();
  auto* intro = t.rig().page<WizardPage_Intro>(PageId::intro);
  ASSERT_NE(intro->continue_install(), nullptr);
  ASSERT_EQ(intro->list()->GetItemCount(), 1);
  EXPECT_EQ(cell(intro->list(), 0, 3), "1.0 (not uploaded)");
  choose(intro->continue_install());
  intro->list()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  drain();
  EXPECT_TRUE(screenshot(&t.wizard(), "67-intro-continue"));
  t.next();
  ASSERT_EQ(t.shown(), PageId::ftp_account);
  Wizard_Panel_FTP_Account* a = t.ftp_account()->panel();
  EXPECT_EQ(text(a->host->GetValue()), "127.0.0.1");
  EXPECT_EQ(text(a->port->GetValue()), std::to_string(ftp.port()));
  EXPECT_EQ(text(a->user->GetValue()), ftp.user());
  EXPECT_EQ(text(a->folder->GetValue()), "www/");
  if (a->password->GetValue().empty()) a->password->SetValue(wxString::FromUTF8(ftp.password()));
  script.shown.clear();
  script.answer(wxID_YES).answer(wxID_OK);  // the folder is there: overwrite; the script's reply
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000))
      << label(a->status);
  EXPECT_EQ(text(t.http()->panel()->address->GetValue()), web.url("www/"));
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::review; }, 60000));
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::done; }, 120000))
      << label(t.rig().page<WizardPage_Actions>(PageId::actions)->panel()->task);
  EXPECT_FALSE(t.wizard().frame().install_problem);
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[0].message,
            "The folder 'shop' already exists on the server.\nOverwrite the previous installation?");
  EXPECT_EQ(script.shown[1].message, "Shop is ready");
  const std::string shop = ftp.root() + "/www/shop";
  EXPECT_EQ(tvtest::TempDir::read_file(shop + "/lib/data.bin"), "refused once per connection count");
  EXPECT_EQ(tvtest::TempDir::read_file(shop + "/config.php"), config);
  done = t.rig().page<WizardPage_Done>(PageId::done);
  EXPECT_TRUE(done->run_configuration_tool()->IsShown());
  t.next();
  EXPECT_TRUE(done->finished().record_saved);
  steps = saved_steps("77", "Shop");
  ASSERT_FALSE(steps.empty()) << "still one record: the same installation";
  EXPECT_TRUE(steps.at("package_uploaded"));
  EXPECT_TRUE(steps.at("product_verified"));

  // The third run: the finished installation can be configured, not continued.
  t.restart();
  intro = t.rig().page<WizardPage_Intro>(PageId::intro);
  ASSERT_EQ(intro->list()->GetItemCount(), 1);
  EXPECT_EQ(cell(intro->list(), 0, 3), "1.0 (installed)");
  EXPECT_NE(intro->configure(), nullptr);
  EXPECT_EQ(intro->continue_install(), nullptr);
}

// Every path below `dir` (folders with a trailing "/").
// Cancel while the files go up, answered Yes: the removal takes away everything this run made
// on the server (package folder, work folder, uploaded files, and the FTP folder when the
// account check made it), what was there before stays, and the wizard closes.
TEST(Install, CancelDuringTheUploadLeavesTheServerAsItWas) {
  std::map<std::string, std::string> app = {{"app/shop/post-install.php", "<?php echo 'ready';"}};
  std::mt19937 rng(11);
  for (int i = 0; i < 24; ++i) {
    std::string data(1 << 20, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    app["app/shop/data/part-" + std::to_string(i) + ".bin"] = data;
  }
  struct Case {
    const char* name;
    bool www_there;  // the typed FTP folder existed, with a file of its own
  };
  for (const Case c : {Case{"the FTP folder was there", true}, Case{"the check made the FTP folder", false}}) {
    SCOPED_TRACE(c.name);
    TargetRig t({}, app);
    tvtest::FtpServer ftp;
    tvtest::PhpServer web(ftp.root());
    if (c.www_there) {
      fs::create_directories(fs::path(ftp.root()) / "www");
      tvtest::TempDir::write_file(ftp.root() + "/www/keep.html", "mine");
    }
    const std::set<std::string> before = tree_below(ftp.root());
    ASSERT_NO_FATAL_FAILURE(t.remote_to_review(ftp, web.url("www/"), false));
    EXPECT_TRUE(fs::exists(ftp.root() + "/www/shop")) << "the account check made the package folder";

    auto* actions = t.rig().page<WizardPage_Actions>(PageId::actions);
    std::atomic<bool> held = false;
    hold_upload_mid_way(actions, t.ctx(), held, 6 << 20);
    DialogScript script;
    t.next();
    ASSERT_TRUE(wait_for([&] { return held || t.shown() != PageId::actions; }, 120000));
    ASSERT_TRUE(held) << "the upload ended before it could be held";
    ASSERT_TRUE(wait_for([&] { return shows_latest(actions); }));
    EXPECT_EQ(label(actions->panel()->task), "Uploading package archive");
    if (c.www_there) {
      EXPECT_TRUE(screenshot(&t.wizard(), "68-actions-upload"));
      expect_not_clipped(&t.wizard(), "actions while uploading");
    }
    std::vector<tv::Status> statuses;
    record_removal_statuses(actions, t.wizard(), statuses);
    script.answer(wxID_YES);
    click(t.wizard().cancel_button());
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_NE(script.shown[0].message.find("Installation is not complete."), std::string::npos);
    ASSERT_TRUE(wait_for([&] { return !t.wizard().IsShown(); }, 120000)) << t.log();
    EXPECT_EQ(t.wizard().GetReturnCode(), wxID_CANCEL);
    EXPECT_TRUE(removal_reported(statuses)) << "the removal reports to the page";
    EXPECT_EQ(actions->view().task, "Removing partial installation") << "and the page shows it";
    EXPECT_EQ(tree_below(ftp.root()), before) << "nothing this run made remains";
    EXPECT_EQ(script.shown.size(), 1u) << "everything was removed: no warning";
    EXPECT_TRUE(saved_steps("77", "Shop").empty()) << "no record of a cancelled installation";
  }
}

// A remote installation onto the loopback FTP server, whose root the PHP server serves: the
// account check, the web test, the upload, the post-install script and its reply, the done page.
TEST(Install, RemoteOntoTheFtpServer) {
  std::string data(300000, '\0');
  std::mt19937 rng(9);
  for (auto& c : data) c = static_cast<char>(rng());
  const std::map<std::string, std::string> app = {
      {"app/shop/post-install.php", "<?php echo 'Shop is ready';"},
      {"app/shop/lib/data.bin", data}};
  TargetRig t({}, app);
  tvtest::FtpServer ftp;
  tvtest::PhpServer web(ftp.root());
  ASSERT_NO_FATAL_FAILURE(t.remote_to_review(ftp, web.url("www/")));
  MyWizard& w = t.wizard();

  auto* review = t.rig().page<WizardPage_Review>(PageId::review);
  const std::string summary = text(review->summary()->GetValue());
  for (const std::string& part :
       {std::string("\tRemote install\n"), "\tHost:\t\t127.0.0.1:" + std::to_string(ftp.port()) + "\n",
        std::string("\tPassword:\t********\n"), std::string("\tDirectory:\t\twww/shop\n"),
        "\tDirectory URL:\t" + web.url("www/") + "\n", std::string("\tPHP Version:\t8.2.7\n"),
        std::string("\tUpload:\t\tfile by file\n")})
    EXPECT_NE(summary.find(part), std::string::npos) << part << " in\n" << summary;
  EXPECT_EQ(summary.find(ftp.password()), std::string::npos);
  EXPECT_TRUE(screenshot(&w, "63-review-remote"));
  expect_not_clipped(&w, "remote review");
  // Longer than its box: a scroll bar says so; the values stand in one column.
  EXPECT_TRUE(wait_for([&] { return vertical_scroll_bar_shown(review->summary()); }));
  EXPECT_TRUE(wait_for([&] { return values_aligned(review->summary()); }))
      << ::testing::PrintToString(value_columns(review->summary()));

  DialogScript script;
  script.answer(wxID_OK);  // the post-install script's reply
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::done; }, 120000))
      << label(t.rig().page<WizardPage_Actions>(PageId::actions)->panel()->task);
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message, "Shop is ready");
  EXPECT_EQ(script.shown[0].caption, "Shop Setup");
  EXPECT_FALSE(t.wizard().frame().install_problem);
  const std::string shop = ftp.root() + "/www/shop";
  EXPECT_EQ(tvtest::TempDir::read_file(shop + "/lib/data.bin"), data);
  EXPECT_EQ(tvtest::TempDir::read_file(shop + "/post-install.php"), app.at("app/shop/post-install.php"));
  EXPECT_EQ(tvtest::TempDir::read_file(shop + "/index.php"), "<?php echo 'shop';");
  for (const auto& e : fs::directory_iterator(shop))
    EXPECT_EQ(e.path().filename().string().rfind("tarvolo-work-dir", 0), std::string::npos)
        << "the work folder is removed";
  EXPECT_TRUE(t.ctx().step(tv::Step::package_uploaded));
  EXPECT_TRUE(t.ctx().step(tv::Step::post_install_script));
  auto* done = t.rig().page<WizardPage_Done>(PageId::done);
  EXPECT_EQ(label(done->message()),
            "This wizard has successfully completed all installation tasks.\n\nClick Finish to "
            "exit the wizard.");
  EXPECT_FALSE(done->where_label(0)->IsShown()) << "only a local installation says where it went";
  EXPECT_TRUE(screenshot(&w, "64-done-remote"));
  t.next();
  EXPECT_EQ(w.GetReturnCode(), wxID_OK);
  EXPECT_TRUE(done->finished().record_saved);
  EXPECT_TRUE(done->finished().post_install_page.empty()) << "the script has run already";
  EXPECT_FALSE(saved_steps("77", "Shop").empty());
}

}  // namespace
}  // namespace guitest
