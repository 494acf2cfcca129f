// A few keyboard smoke tests with real key presses (XTest): Enter goes on, Alt mnemonics reach
// their control, Tab visits the page's controls and then the wizard's buttons. Flaky ground on
// GTK without a window manager, so only these few.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "gui/target_rig.h"
#include "gui/wizard_rig.h"
#include "wizard/ftp_account_page.h"
#include "wizard/install_type_page.h"
#include "wizard/license_page.h"

namespace guitest {
namespace {

using tv::PageId;

// The keyboard goes to the wizard: it is raised (without a window manager that gives it the
// input focus) and the pointer rests on it.
void take_keyboard(MyWizard& w) {
  w.Raise();
  const wxRect r = w.GetScreenRect();
  wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + 10);
  settle(300);
}

void key(int code, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator().Char(code, modifiers);
  settle(200);
}

TEST(Keyboard, EnterGoesOnAndAltPicksTheChoice) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  take_keyboard(rig.wizard());
  auto shows = [&](PageId page) { return wait_for([&] { return rig.shown() == page; }, 2000); };
  key(WXK_RETURN);
  ASSERT_TRUE(shows(PageId::license)) << "Enter on the intro page: Next";
  auto* license = rig.page<WizardPage_License>(PageId::license);
  key('n', wxMOD_ALT);
  EXPECT_FALSE(shows(PageId::intro_file)) << "an unaccepted licence is not passed";
  key('a', wxMOD_ALT);
  EXPECT_TRUE(wait_for([&] { return license->accept()->GetValue(); }, 2000)) << "Alt+A: I accept";
  EXPECT_TRUE(rig.wizard().next_button()->IsEnabled());
  key('d', wxMOD_ALT);
  EXPECT_TRUE(wait_for([&] { return license->decline()->GetValue(); }, 2000)) << "Alt+D: I do not";
  key('a', wxMOD_ALT);
  key('n', wxMOD_ALT);
  EXPECT_TRUE(shows(PageId::intro_file)) << "Alt+N: Next";
  key(WXK_RETURN);
  EXPECT_TRUE(shows(PageId::install_type)) << "Enter on the notes page: Next has the focus";
  key('b', wxMOD_ALT);
  EXPECT_TRUE(shows(PageId::intro_file)) << "Alt+B: Back";
}

TEST(Keyboard, TabVisitsThePageThenTheButtons) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  MyWizard& w = rig.wizard();
  rig.next();
  auto* license = rig.page<WizardPage_License>(PageId::license);
  choose(license->accept());
  take_keyboard(w);
  license->text()->SetFocus();
  settle();
  std::vector<wxWindow*> visited;
  for (int i = 0; i < 8; ++i) {
    visited.push_back(wxWindow::FindFocus());
    key(WXK_TAB);
  }
  auto at = [&](wxWindow* win) {
    return std::find(visited.begin(), visited.end(), win) - visited.begin();
  };
  // The licence text, its choice, then Next before Cancel, Help and Back.
  EXPECT_EQ(at(license->text()), 0);
  EXPECT_LT(at(license->accept()), at(w.next_button()));
  EXPECT_LT(at(w.next_button()), at(w.cancel_button()));
  EXPECT_LT(at(w.cancel_button()), at(w.help_button()));
  EXPECT_LT(at(w.help_button()), at(w.back_button()));
  EXPECT_LT(at(w.back_button()), static_cast<long>(visited.size()));
}

// The account fields take typing and Tab from one to the next (the port only digits), and
// Enter in a field is Next: here it meets the absolute folder.
TEST(Keyboard, FtpAccountFieldsTakeTypingAndEnterIsNext) {
  TargetRig t;
  t.next();
  ASSERT_EQ(t.shown(), PageId::install_type);
  take_keyboard(t.wizard());
  t.install_type()->panel()->remote->SetFocus();
  settle();
  key(WXK_RETURN);
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::ftp_account; }, 2000))
      << "Enter on the installation type page: Next";
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  p->port->ChangeValue("");
  p->host->SetFocus();
  settle();
  auto typed = [&](const char* text) {
    wxUIActionSimulator().Text(text);
    settle(200);
    key(WXK_TAB);
  };
  typed("ftp.example.com");
  typed("21x21");
  typed("anna");
  typed("pw");
  key(WXK_TAB);  // past the connection security choice
  key(WXK_TAB);  // past Change
  wxUIActionSimulator().Text("/abs");
  settle(200);
  DialogScript script;
  script.answer(wxID_OK);
  key(WXK_RETURN);
  ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 2000));
  EXPECT_EQ(script.shown[0].message.rfind("You have entered an absolute path", 0), 0u)
      << script.shown[0].message;
  EXPECT_EQ(p->host->GetValue(), "ftp.example.com");
  EXPECT_EQ(p->port->GetValue(), "2121") << "the port takes digits only";
  EXPECT_EQ(p->user->GetValue(), "anna");
  EXPECT_EQ(p->password->GetValue(), "pw");
  EXPECT_EQ(p->folder->GetValue(), "/abs");
}

}  // namespace
}  // namespace guitest
