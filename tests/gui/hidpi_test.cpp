// The wizard at twice the size (GDK_SCALE=2 on a 2560x1600 screen, given by its ctest entry),
// in German, the longer of the two languages: nothing cut off, the window on the screen.
#include <gtest/gtest.h>

#include <wx/display.h>

#include "gui/wizard_rig.h"
#include "wizard/license_page.h"

namespace guitest {
namespace {

using tv::PageId;

TEST(HiDpi, EveryPageFitsAtDoubleScale) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  tv::InstallSettings s;
  s.remote = true;
  s.ftp_host = "ftp.example.com";
  s.ftp_user = "joe";
  s.ftp_dir = "www";
  s.package_folder_name = "guestbook";
  add_record(installer, s, tv::ProgressSteps{true});
  WizardRig rig(installer, "de_DE.UTF-8");
  MyWizard& w = rig.wizard();
  ASSERT_EQ(w.GetContentScaleFactor(), 2.0) << "run with GDK_SCALE=2";
  auto check = [&](const char* shot) {
    EXPECT_TRUE(wxDisplay(&w).GetClientArea().Contains(w.GetScreenRect())) << shot;
    for (const std::string& c : clipped_controls(&w)) ADD_FAILURE() << shot << ": " << c;
    EXPECT_TRUE(screenshot(&w, shot));
  };
  const char* shots[] = {"20-intro-hidpi", "21-license-hidpi", "22-introfile-hidpi",
                         "23-installtype-hidpi"};
  for (const char* shot : shots) {
    check(shot);
    if (rig.shown() == PageId::license) choose(rig.page<WizardPage_License>(PageId::license)->accept());
    rig.next();
  }
  ASSERT_EQ(rig.shown(), PageId::ftp_account);
  check("24-ftpaccount-hidpi");
  // The other target pages without their checks: shown as Back shows them.
  w.ShowPage(w.page(PageId::install_location), false);
  check("25-installlocation-hidpi");
  w.ShowPage(w.page(PageId::http), false);
  check("26-http-hidpi");
}

}  // namespace
}  // namespace guitest
