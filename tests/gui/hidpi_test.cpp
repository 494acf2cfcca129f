// The wizard and the configuration tool at twice the size (GDK_SCALE=2 on a 2560x1600 screen, given by its ctest entry),
// in German, the longer of the two languages: nothing cut off, the window on the screen.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>

#include "ui/configtool/configurator.h"
#include "ui/configtool/editor.h"
#include "gui/wizard_rig.h"
#include "ui/wizard/license_page.h"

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

// The configuration tool and its editor at twice the size, in German, on a local installation.
TEST(HiDpi, ConfigurationToolFitsAtDoubleScale) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()), "de_DE.UTF-8");
  tv::InstallContext& ctx = rig.ctx();
  ctx.set_remote(false);
  ctx.set_local_dir(home.dir().file("www"));
  ctx.set_package_folder_name("guestbook");
  home.dir().write("www/guestbook/config.php", "<?php\n$db_host = 'localhost';\n");
  CConfigurator d(nullptr, ctx, ctx.package());
  ASSERT_EQ(d.GetContentScaleFactor(), 2.0) << "run with GDK_SCALE=2";
  wxTheApp->CallAfter([&d] {
    EXPECT_TRUE(wait_for([&d] { return !d.core().busy(); }, 20000));
    EXPECT_TRUE(wxDisplay(&d).GetClientArea().Contains(d.GetScreenRect()));
    for (const std::string& c : clipped_controls(&d)) ADD_FAILURE() << "configurator: " << c;
    EXPECT_TRUE(screenshot(&d, "75-configurator-hidpi"));
    CEditor editor(&d);
    editor.set_text(d.core().edit_copy(0));
    editor.Show();
    drain();
    EXPECT_TRUE(wxDisplay(&editor).GetClientArea().Contains(editor.GetScreenRect()));
    for (const std::string& c : clipped_controls(&editor)) ADD_FAILURE() << "editor: " << c;
    EXPECT_TRUE(screenshot(&editor, "76-editor-hidpi"));
    editor.Hide();
    click(d.close_button());
  });
  EXPECT_EQ(d.ShowModal(), wxID_OK);
}

}  // namespace
}  // namespace guitest
