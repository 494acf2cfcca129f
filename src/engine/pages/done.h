#pragma once
// The done page: how the installation ended, what the user may still have to do, the
// addresses of the installed application, and on Finish the installation record.
#include <string>
#include <utility>
#include <vector>

#include "platform/record_store.h"

namespace tv {

class InstallContext;
struct InstallSettings;

// The installed application's web address: http_url + package folder + "/"; empty when the
// web address is not used.
std::string installed_web_address(const InstallSettings& s);
// Where the files went: the local folder or the FTP account's folder, with the package folder.
std::string installed_target(const InstallSettings& s);

// Writes the installation record (settings without passwords, versions, FTP mode, steps).
bool save_install_record(InstallContext& ctx,
                         const RecordRoots& roots = RecordRoots::from_environment());

// Writes `text` to the first of Installer-Readme-0.txt ... Installer-Readme-9.txt in `folder`
// that can be opened (never through a link); its path, or empty.
std::string write_readme_copy(const std::string& folder, const std::string& text);

class DonePage {
 public:
  DonePage(InstallContext& ctx, bool install_problem,
           RecordRoots roots = RecordRoots::from_environment());

  struct View {
    std::string message;
    // Shown in a box once the page has appeared; empty when there is nothing to say.
    std::string permissions_hint;
    bool readme_shown = true;
    bool configure_shown = true, configure_checked = true, configure_enabled = true;
    // A local installation says where the application went and, when it is known, its web
    // address: label and value, in that order. Empty otherwise.
    std::vector<std::pair<std::string, std::string>> where;
  };
  View shown() const;

  // The installed application's start page (web address + the package's launch page).
  std::string application_page() const;
  // The post-install script's page for the user to open; empty when there is none to open.
  std::string post_install_page() const;

  struct Finish {
    bool run_configurator = false;
    std::string readme_path;        // a copy of the readme to open; empty: none
    std::string post_install_page;  // to open in the browser; empty: none
    bool record_saved = false;
  };
  // Finish with the two check boxes as they are; saves the record.
  Finish finish(bool view_readme, bool run_configuration_tool);

 private:
  bool interactive_post_install() const;

  InstallContext& ctx_;
  bool problem_;
  RecordRoots roots_;
};

}  // namespace tv
