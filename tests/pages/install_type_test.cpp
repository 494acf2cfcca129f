// The installation type page: what it shows and the target that leaving it stores.
#include <gtest/gtest.h>

#include "checks/check_rig.h"
#include "engine/pages/install_type.h"

namespace tv {
namespace {

using test::CheckRig;

TEST(InstallTypePage, StartsOnTheRemoteMachineWithItsTexts) {
  const InstallTypeView v = install_type_view();
  EXPECT_EQ(v.title, "Installation Type");
  EXPECT_EQ(v.subtitle, "Choose whether to perform a local or remote installation");
  EXPECT_EQ(v.remote_choice, "Install to a &remote machine");
  EXPECT_EQ(v.local_choice, "Install to &this machine");
  EXPECT_EQ(v.hint, "Click Next to continue, or Cancel to exit this program.");
  EXPECT_FALSE(v.this_machine) << "leaving without a choice means remote, so that is shown";
}

TEST(InstallTypePage, LeavingStoresTheChosenTarget) {
  struct Case {
    bool offered, this_machine, was_remote, remote;
  };
  const Case cases[] = {
      {true, true, true, false},
      {true, false, false, true},
      {true, false, true, true},
      // Only a package that offers this machine can be installed here.
      {false, true, false, true},
  };
  for (const Case& c : cases) {
    CheckRig rig("install_type", c.offered ? R"(, "offer_local_install": true)"
                                           : R"(, "offer_local_install": false)");
    rig.ctx->set_remote(c.was_remote);
    leave_install_type(*rig.ctx, c.this_machine);
    EXPECT_EQ(rig.ctx->settings().remote, c.remote)
        << c.offered << c.this_machine << c.was_remote;
  }
}

}  // namespace
}  // namespace tv
