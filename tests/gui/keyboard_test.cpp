// A few keyboard smoke tests with real key presses (XTest): Enter goes on, Alt mnemonics reach
// their control, Tab visits the page's controls and then the wizard's buttons, and a new user
// who only types finds each field ready for it. Flaky ground on GTK without a window manager,
// so only these few. A key's events are handled in the order they come: each test waits for
// what a key does, and a key that must do nothing is followed by one whose effect shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "gui/target_rig.h"
#include "gui/wizard_rig.h"
#include "support/test_support.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/wizard/http_page.h"
#include "ui/wizard/install_location_page.h"
#include "ui/wizard/install_type_page.h"
#include "ui/wizard/license_page.h"

namespace guitest {
namespace {

using tv::PageId;

// The keyboard goes to the wizard: it is raised and the pointer rests on it (without a window
// manager the window under the pointer has the input focus).
void take_keyboard(MyWizard& w) {
  w.Raise();
  const wxRect r = w.GetScreenRect();
  wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + 10);
  ASSERT_TRUE(wait_for([&] { return w.IsActive(); })) << "the wizard never got the keyboard";
}

void press(int code, int modifiers = wxMOD_NONE) { wxUIActionSimulator().Char(code, modifiers); }

void type(const std::string& characters) { wxUIActionSimulator().Text(characters.c_str()); }

// Tab, and the wait until the focus has moved on.
void tab() {
  wxWindow* before = wxWindow::FindFocus();
  press(WXK_TAB);
  EXPECT_TRUE(wait_for([&] { return wxWindow::FindFocus() != before; })) << "Tab went nowhere";
}

TEST(Keyboard, EnterGoesOnAndAltPicksTheChoice) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  ASSERT_NO_FATAL_FAILURE(take_keyboard(rig.wizard()));
  auto shows = [&](PageId page) { return wait_for([&] { return rig.shown() == page; }); };
  press(WXK_RETURN);
  ASSERT_TRUE(shows(PageId::license)) << "Enter on the intro page: Next";
  auto* license = rig.page<WizardPage_License>(PageId::license);
  press('n', wxMOD_ALT);
  press('a', wxMOD_ALT);
  EXPECT_TRUE(wait_for([&] { return license->accept()->GetValue(); })) << "Alt+A: I accept";
  EXPECT_EQ(rig.shown(), PageId::license) << "Alt+N before it: an unaccepted licence is not passed";
  EXPECT_TRUE(rig.wizard().next_button()->IsEnabled());
  press('d', wxMOD_ALT);
  EXPECT_TRUE(wait_for([&] { return license->decline()->GetValue(); })) << "Alt+D: I do not";
  press('a', wxMOD_ALT);
  press('n', wxMOD_ALT);
  EXPECT_TRUE(shows(PageId::intro_file)) << "Alt+N: Next";
  press(WXK_RETURN);
  EXPECT_TRUE(shows(PageId::install_type)) << "Enter on the notes page: Next has the focus";
  press('b', wxMOD_ALT);
  EXPECT_TRUE(shows(PageId::intro_file)) << "Alt+B: Back";
}

TEST(Keyboard, TabVisitsThePageThenTheButtons) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  MyWizard& w = rig.wizard();
  rig.next();
  auto* license = rig.page<WizardPage_License>(PageId::license);
  choose(license->accept());
  ASSERT_NO_FATAL_FAILURE(take_keyboard(w));
  license->text()->SetFocus();
  ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == license->text(); }));
  std::vector<wxWindow*> visited;
  for (int i = 0; i < 8 && !HasFailure(); ++i) {
    visited.push_back(wxWindow::FindFocus());
    tab();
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
  ASSERT_NO_FATAL_FAILURE(take_keyboard(t.wizard()));
  press(WXK_RETURN);
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::ftp_account; }))
      << "Enter on the installation type page: Next";
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  p->port->ChangeValue("");
  ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == p->host; }))
      << "the page opens in its first field";
  struct Field {
    wxTextCtrl* field;
    const char* typed;
    const char* value;
  };
  const Field fields[] = {{p->host, "ftp.example.com", "ftp.example.com"},
                          {p->port, "21x21", "2121"},
                          {p->user, "anna", "anna"},
                          {p->password, "pw", "pw"}};
  for (const Field& f : fields) {
    ASSERT_EQ(wxWindow::FindFocus(), f.field) << f.typed;
    type(f.typed);
    EXPECT_TRUE(wait_for([&] { return text(f.field->GetValue()) == f.value; }))
        << text(f.field->GetName()) << ": " << text(f.field->GetValue());
    tab();
  }
  tab();  // past the connection security choice
  tab();  // past Change
  ASSERT_EQ(wxWindow::FindFocus(), p->folder);
  type("/abs");
  ASSERT_TRUE(wait_for([&] { return p->folder->GetValue() == "/abs"; }));
  DialogScript script;
  script.answer(wxID_OK);
  press(WXK_RETURN);
  ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }));
  EXPECT_EQ(script.shown[0].message.rfind("You have entered an absolute path", 0), 0u)
      << script.shown[0].message;
}

// A new user who only types: each page of the local road opens with its field (or its chosen
// choice) ready, so that typing lands there without a Tab first; the choices have Alt keys.
TEST(Keyboard, EachPageOpensReadyForTyping) {
  TargetRig t;
  tvtest::TempDir root("tarvolo-gui-keys");
  const std::string folder = root.file("site");
  std::filesystem::create_directories(folder);
  t.next();
  ASSERT_EQ(t.shown(), PageId::install_type);
  ASSERT_NO_FATAL_FAILURE(take_keyboard(t.wizard()));
  Wizard_Panel_Local_Remote* type_panel = t.install_type()->panel();
  ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == type_panel->remote; }))
      << "the chosen choice has the focus";
  press('t', wxMOD_ALT);
  ASSERT_TRUE(wait_for([&] { return type_panel->this_machine->GetValue(); })) << "Alt+T: this machine";
  press('r', wxMOD_ALT);
  ASSERT_TRUE(wait_for([&] { return type_panel->remote->GetValue(); })) << "Alt+R: a remote machine";
  press('t', wxMOD_ALT);
  ASSERT_TRUE(wait_for([&] { return type_panel->this_machine->GetValue(); }));
  EXPECT_TRUE(screenshot(&t.wizard(), "50a-installtype-keys"));
  press(WXK_RETURN);
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::install_location; }));

  // The suggested folder, selected: what is typed replaces it.
  wxTextCtrl* location = t.install_location()->panel()->folder;
  ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == location; }));
  EXPECT_EQ(text(location->GetValue()), t.home.dir().path() + "/public_html/");
  type(folder);
  ASSERT_TRUE(wait_for([&] { return text(location->GetValue()) == folder; }))
      << "typed into: " << text(location->GetValue());
  press(WXK_RETURN);
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000));

  // The address field, after the "http://" it holds.
  wxTextCtrl* address = t.http()->panel()->address;
  ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == address; }));
  type("localhost/site/");
  EXPECT_TRUE(wait_for([&] { return address->GetValue() == "http://localhost/site/"; }))
      << "typed into: " << text(address->GetValue());
}

// After "FTP password incorrect." the cursor is in the password field with its text selected:
// typing the right one replaces the wrong one, and the other fields stay as they were.
TEST(Keyboard, WrongPasswordTakesTheCursorToThePassword) {
  TargetRig t;
  tvtest::FtpServer ftp;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  p->host->SetValue("127.0.0.1");
  p->port->SetValue(std::to_string(ftp.port()));
  p->user->SetValue(wxString::FromUTF8(ftp.user()));
  p->password->SetValue("wrong");
  p->folder->SetValue("www");
  ASSERT_NO_FATAL_FAILURE(take_keyboard(t.wizard()));
  DialogScript script;
  script.answer(wxID_OK);
  t.next();
  ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 30000)) << text(p->status->GetLabel());
  EXPECT_NE(script.shown[0].message.find("FTP password incorrect."), std::string::npos)
      << script.shown[0].message;
  ASSERT_TRUE(t.wizard().next_button()->IsEnabled()) << "the page is usable again";
  ASSERT_TRUE(wait_for([&] { return wxWindow::FindFocus() == p->password; }))
      << "the focus is in " << text(wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : "nothing");
  EXPECT_TRUE(screenshot(&t.wizard(), "51b-ftpaccount-wrong-password"));
  type(ftp.password());
  EXPECT_TRUE(wait_for([&] { return text(p->password->GetValue()) == ftp.password(); }))
      << "password: " << text(p->password->GetValue());
  EXPECT_EQ(text(p->folder->GetValue()), "www");
  EXPECT_EQ(text(p->user->GetValue()), ftp.user());
}

}  // namespace
}  // namespace guitest
