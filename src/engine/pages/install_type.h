#pragma once
// The installation type page: this machine or a remote server.
namespace tv {

class PackageInfo;

enum class TargetChoice { remote, local, local_not_offered };

// Remote unless "Install to this machine" is chosen (so with neither choice made the
// installation is remote). A package that does not offer a local installation never shows the
// page; a front end that names a local folder for it gets local_not_offered.
TargetChoice choose_target(const PackageInfo& package, bool this_machine);

}  // namespace tv
