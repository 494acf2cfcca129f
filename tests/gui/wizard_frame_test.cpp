#include <gtest/gtest.h>

#include <wx/button.h>

#include "gui/wizard_rig.h"

namespace guitest {
namespace {

using tv::PageId;

TEST(WizardFrame, SampleShowsTheIntroPage) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  WizardRig rig(installer);
  EXPECT_EQ(rig.shown(), PageId::intro);
  EXPECT_TRUE(screenshot(&rig.wizard(), "01-intro"));
  for (const std::string& c : clipped_controls(&rig.wizard())) ADD_FAILURE() << c;
}

}  // namespace
}  // namespace guitest
