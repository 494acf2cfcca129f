#include "engine/pages/install_type.h"

#include "package/package_info.h"

namespace tv {

TargetChoice choose_target(const PackageInfo& package, bool this_machine) {
  if (!this_machine) return TargetChoice::remote;
  return package.offer_local_install ? TargetChoice::local : TargetChoice::local_not_offered;
}

}  // namespace tv
