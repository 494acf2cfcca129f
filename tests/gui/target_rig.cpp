/*
 * Builds a small installer package in a temporary home, starts a wizard on it and walks that
 * wizard through its target pages. The constructor fills the package tree and description, calls
 * build_package and keeps the resulting path, which restart() uses again for a fresh wizard. The
 * navigation methods build on one another: remote_to_review() starts with go_to_target(), so both
 * expect a wizard still on the page before the install type. Two free functions help tests stop an
 * upload part-way and compare folder contents.
 */
#include "gui/target_rig.h"

#include <filesystem>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/chain/installation_chain_events.h"
#include "engine/run/install_context.h"
#include "support/temp_dir.h"
#include "ui/wizard/actions_page.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/wizard/http_page.h"
#include "ui/wizard/install_location_page.h"
#include "ui/wizard/install_type_page.h"

namespace guitest {

namespace {

// Not valid JSON until the constructor replaces the EXTRA marker. The "file" entries must match
// keys of the tree built there.
const char* const kJson = R"({EXTRA"package_name": "Shop", "packager_version": "3.0",
  "product_version": "1.0", "archive_folder_name": "shop", "package_id": 77,
  "post_install_script_path": "post-install.php",
  "offer_local_install": true, "allow_folder_rename": true,
  "utility_file_1": {"name": "tv-util.php", "file": "helpers/util.php"},
  "utility_file_2": {"name": "tv-util2.php", "file": "helpers/util2.php"},
  "setup_script": {"name": "tv-setup.php", "file": "helpers/setup.php"},
  "encoded_test_file": {"name": "tv-encoded.php", "file": "helpers/encoded.php"},
  "images": {"2": {"use": true, "file": "header.png"}}})";

}  // namespace

TargetRig::TargetRig(const std::function<void(const std::string&)>& before_wizard,
                     const std::map<std::string, std::string>& extra_files,
                     const std::string& extra_json) {
  values.set("encoded.version", "4.1");
  values.set("php-version", "8.2.7");
  const std::string folder = home.dir().file("package");
  const std::string header = tvtest::TempDir::read_file(
      std::string(TARVOLO_SOURCE_DIR) + "/examples/sample/images/header.png");
  std::map<std::string, std::string> tree = {
      {"app/shop/index.php", "<?php echo 'shop';"},
      {"helpers/util.php", tvtest::helper_stub("utility", &values)},
      {"helpers/util2.php", tvtest::helper_stub("utility2", &values)},
      {"helpers/setup.php", tvtest::helper_stub("setup", &values)},
      {"helpers/encoded.php", tvtest::helper_stub("encoded", &values)},
      {"header.png", header}};
  // insert() keeps existing keys, so an extra file named like one above, such as "header.png", is
  // ignored.
  tree.insert(extra_files.begin(), extra_files.end());
  std::string json = kJson;
  // The separator is added here, so extra_json carries no trailing comma: "a": 1 gives {"a": 1,
  // "package_name"..., and an empty string leaves {"package_name"....
  json.replace(json.find("EXTRA"), 5, extra_json.empty() ? "" : extra_json + ", ");
  installer_ = build_package(folder, json, tree);
  if (before_wizard) before_wizard(installer_);
  rig_ = std::make_unique<WizardRig>(installer_);
}

void TargetRig::restart() {
  // Assigning alone would construct the new rig before destroying the old one, leaving two alive
  // at once. References taken from rig() or ctx() earlier are invalid from here on.
  rig_.reset();
  rig_ = std::make_unique<WizardRig>(installer_);
}

// Members go in reverse order of declaration, so the wizard is destroyed while its home still
// exists.
TargetRig::~TargetRig() = default;

WizardPage_Local_Remote* TargetRig::install_type() {
  return rig_->page<WizardPage_Local_Remote>(tv::PageId::install_type);
}
WizardPage_Install_Loc* TargetRig::install_location() {
  return rig_->page<WizardPage_Install_Loc>(tv::PageId::install_location);
}
WizardPage_FTP_Account* TargetRig::ftp_account() {
  return rig_->page<WizardPage_FTP_Account>(tv::PageId::ftp_account);
}
WizardPage_HTTP* TargetRig::http() { return rig_->page<WizardPage_HTTP>(tv::PageId::http); }

void TargetRig::go_to_target(bool remote) {
  next();
  ASSERT_EQ(shown(), tv::PageId::install_type);
  choose(remote ? install_type()->panel()->remote : install_type()->panel()->this_machine);
  next();
  ASSERT_EQ(shown(), remote ? tv::PageId::ftp_account : tv::PageId::install_location);
}

void TargetRig::remote_to_review(const tvtest::FtpServer& ftp, const std::string& web_url,
                                 bool make_www) {
  if (make_www) std::filesystem::create_directories(std::filesystem::path(ftp.root()) / "www");
  // A failed ASSERT inside go_to_target() returns from that function alone; this wrapper stops
  // here as well.
  ASSERT_NO_FATAL_FAILURE(go_to_target(true));
  Wizard_Panel_FTP_Account* f = ftp_account()->panel();
  f->host->SetValue("127.0.0.1");
  f->port->SetValue(std::to_string(ftp.port()));
  f->user->SetValue(wxString::FromUTF8(ftp.user()));
  f->password->SetValue(wxString::FromUTF8(ftp.password()));
  f->folder->SetValue("www");
  next();
  ASSERT_TRUE(wait_for([&] { return shown() == tv::PageId::http; }, 60000))
      << f->status->GetLabel().utf8_str();
  http()->panel()->address->SetValue(wxString::FromUTF8(web_url));
  next();
  ASSERT_TRUE(wait_for([&] { return shown() == tv::PageId::review; }, 60000));
}

std::string TargetRig::log() const {
  std::string text;
  rig_->ctx().log().read_all(text);
  return text;
}

void hold_upload_mid_way(WizardPage_Actions* actions, tv::InstallContext& ctx, std::atomic<bool>& held,
                         int64_t bytes) {
  // Shared with the callback because it must outlive this function. ctx and held are captured by
  // reference, so the caller keeps them alive as long as the tap can run.
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  actions->report_queue().set_tap([&ctx, &held, claimed, bytes](const tv::ChainEvent& e) {
    const auto* p = std::get_if<tv::ProgressReport>(&e.what);
    // The limit is exclusive: with bytes = 1000, a report of 1000 passes and 1001 triggers.
    // exchange() returns false to the first caller only, so one pause is requested.
    if (p && p->overall_done > bytes && !claimed->exchange(true)) {
      // Requested before held is set, so a test that sees held knows the request was made.
      ctx.tasks().request_pause();
      held = true;
    }
  });
}

// Names are relative to dir: app/index.php yields "app/" and "app/index.php". An empty folder
// gives an empty set; a missing one throws.
std::set<std::string> tree_below(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    out.insert(std::filesystem::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
  return out;
}

}  // namespace guitest
