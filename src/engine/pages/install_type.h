#pragma once
// The installation type page: this machine or a remote server.
#include <string>

namespace tv {

class InstallContext;
class PackageInfo;

enum class TargetChoice { remote, local, local_not_offered };

// Remote unless "Install to this machine" is chosen (so with neither choice made the
// installation is remote). A package that does not offer a local installation never shows the
// page; a front end that names a local folder for it gets local_not_offered.
TargetChoice choose_target(const PackageInfo& package, bool this_machine);

struct InstallTypeView {
  std::string title, subtitle, hint;
  // With their Alt keys ("&"), distinct from the wizard buttons' in every language.
  std::string remote_choice, local_choice;
  // The choice the page starts with: the remote machine, as leaving the page without a
  // choice would decide.
  bool this_machine = false;
};
InstallTypeView install_type_view();

// Leaving the page, in either direction: the target becomes what is chosen.
void leave_install_type(InstallContext& ctx, bool this_machine);

}  // namespace tv
