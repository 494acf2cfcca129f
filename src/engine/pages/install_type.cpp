/*
 * Turns the page's choice into the context's remote flag. choose_target() weighs the choice
 * against what the package offers, and leave_install_type() stores the result.
 */
#include "engine/pages/install_type.h"

#include "engine/run/install_context.h"
#include "package/package_info.h"
#include "platform/translate.h"

namespace tv {

TargetChoice choose_target(const PackageInfo& package, bool this_machine) {
  if (!this_machine) return TargetChoice::remote;
  return package.offer_local_install ? TargetChoice::local : TargetChoice::local_not_offered;
}

InstallTypeView install_type_view() {
  InstallTypeView v;
  v.title = tr("Installation Type");
  v.subtitle = tr("Choose whether to perform a local or remote installation");
  v.remote_choice = tr("Install to a &remote machine");
  v.local_choice = tr("Install to &this machine");
  v.hint = tr("Click Next to continue, or Cancel to exit this program.");
  return v;
}

void leave_install_type(InstallContext& ctx, bool this_machine) {
  // Compared with local rather than remote, so local_not_offered also ends up as a remote
  // installation.
  ctx.set_remote(choose_target(ctx.package(), this_machine) != TargetChoice::local);
}

}  // namespace tv
