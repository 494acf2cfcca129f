#pragma once
// A package for the target pages (this machine offered, a post-install script, so the web
// address page is shown, and the PHP fixture as its helper scripts) in a wizard of its own,
// and the way to work a modal dialog from inside its modal loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <wx/app.h>
#include <wx/dialog.h>

#include <gtest/gtest.h>

#include "gui/wizard_rig.h"
#include "support/ftp_server.h"
#include "support/helper_scripts.h"

class WizardPage_Actions;
class WizardPage_FTP_Account;
namespace tv {
class InstallContext;
}
class WizardPage_HTTP;
class WizardPage_Install_Loc;
class WizardPage_Local_Remote;

namespace guitest {

class TargetRig {
 public:
  // `before_wizard` runs on the built installer before the wizard starts (to add records).
  // `extra_files` are added to the package's tree ("app/shop/..." lands in the package folder);
  // `extra_json` to the package description (e.g. "\"config_files\": [...]").
  explicit TargetRig(const std::function<void(const std::string& installer)>& before_wizard = {},
                     const std::map<std::string, std::string>& extra_files = {},
                     const std::string& extra_json = {});
  ~TargetRig();

  WizardRig& rig() { return *rig_; }
  MyWizard& wizard() { return rig_->wizard(); }
  tv::InstallContext& ctx() { return rig_->ctx(); }
  tv::PageId shown() const { return rig_->shown(); }
  void next() { rig_->next(); }
  // A new run of the same installer in the same home (the record of the last run stays).
  void restart();
  const std::string& installer() const { return installer_; }

  WizardPage_Local_Remote* install_type();
  WizardPage_Install_Loc* install_location();
  WizardPage_FTP_Account* ftp_account();
  WizardPage_HTTP* http();

  // From the intro page to the FTP account page (remote) or the install location page.
  void go_to_target(bool remote);
  // The remote road up to the review page into the account's "www" folder, whose web address
  // is `web_url`; the folder is made here first unless `make_www` is false (the account check
  // then makes it).
  void remote_to_review(const tvtest::FtpServer& ftp, const std::string& web_url,
                        bool make_www = true);
  std::string log() const;

  TestHome home;
  tvtest::HelperValues values;

 private:
  std::string installer_;
  std::unique_ptr<WizardRig> rig_;
};

// Once the upload has sent more than `bytes`, holds the installation still (the task pauses at
// its next file) and sets `held`, so that the test sees the page at work and what it does next
// surely finds the upload mid-way. Claimed on the reporting thread (one of several connections
// may get there first), since the page itself takes the figures on its timer, by when a fast
// task may have finished.
void hold_upload_mid_way(WizardPage_Actions* actions, tv::InstallContext& ctx, std::atomic<bool>& held,
                         int64_t bytes);

// Every file and folder below `dir` (folders end in "/").
std::set<std::string> tree_below(const std::string& dir);

// Lets the next modal dialog of type D come up and runs `work` inside its modal loop; `work`
// ends it (with a click on one of its buttons). Another dialog fails the test.
template <class D>
void work_dialog(DialogScript& script, std::function<void(D&)> work) {
  script.other = [work](wxDialog* d) -> int {
    auto* dialog = dynamic_cast<D*>(d);
    if (!dialog) {
      ADD_FAILURE() << "unexpected dialog " << d->GetName().utf8_str();
      return wxID_CANCEL;
    }
    wxTheApp->CallAfter([dialog, work] { work(*dialog); });
    return wxID_NONE;
  };
}

}  // namespace guitest
