// The target pages on a package of their own: the installation type page, the remote road
// through the FTP account page (the real account check against the loopback FTP server) and
// the web address page (the real web test against the PHP server serving the FTP root, with
// the login the server asks for), the local road through the install location page, the clash
// question, and what each page says to a field it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include "engine/run/install_context.h"
#include "gui/target_rig.h"
#include "support/test_support.h"
#include "ui/dialogs/ftp_browser_dlg.h"
#include "ui/dialogs/http_auth_dlg.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/common/header_strip.h"
#include "ui/wizard/http_page.h"
#include "ui/wizard/install_location_page.h"
#include "ui/wizard/install_type_page.h"
#include "ui/wizard/intro_page.h"

namespace guitest {
namespace {

namespace fs = std::filesystem;
using tv::PageId;

// GetLabel keeps the mnemonic ampersand, so expected strings carry it too, as in "Install to a
// &remote machine".
std::string label(wxWindow* w) { return text(w->GetLabel()); }

// Adds one non-fatal failure per clipped control, so a single run names them all and the test
// still goes on to its other checks.
void expect_not_clipped(wxWindow* top, const std::string& where) {
  for (const std::string& c : clipped_controls(top)) ADD_FAILURE() << where << ": " << c;
}

// SetValue sends a text event where ChangeValue would not, so a page that listens for edits reacts
// as it would to typing.
void type(wxTextCtrl* field, const std::string& value) { field->SetValue(wxString::FromUTF8(value)); }

// Overwrites all five text fields, empty values included, so nothing of an earlier case stays
// behind. The security choice is left as it is.
void fill(Wizard_Panel_FTP_Account* p, const tv::FtpAccountFields& f) {
  type(p->host, f.host);
  type(p->port, f.port);
  type(p->user, f.user);
  type(p->password, f.password);
  type(p->folder, f.folder);
}

// True only when all three buttons are enabled. A false result does not prove that all are
// disabled, so a test for a busy page has to look at each button on its own.
bool buttons_enabled(MyWizard& w) {
  return w.next_button()->IsEnabled() && w.back_button()->IsEnabled() &&
         w.cancel_button()->IsEnabled();
}

// Compared as whole strings, so each entry must equal the status line exactly. The removal of
// temporary files is left out on purpose: that step runs before the account check and must not
// count as part of it. The bare "Please wait" matches only a line with nothing after it.
const char* const kCheckSteps[] = {
    "Please wait: Checking network settings",
    "Please wait: Checking ability to create folders",
    "Please wait: Checking ability to upload files",
    "Please wait: Checking ability to overwrite files",
    "Please wait: Checking ability to delete files",
    "Please wait: Checking ability to remove folders",
    "Please wait: Creating work folder",
    "Please wait: Uploading utility file 1/2",
    "Please wait: Uploading utility file 2/2",
    "Please wait",
};

// One known step is enough. A set with just "Please wait: Removing temporary installation files"
// gives false; once "Please wait: Creating work folder" joins it, the result is true and stays
// true, because texts are only ever added.
bool any_check_step(const std::set<std::string>& seen) {
  return std::any_of(std::begin(kCheckSteps), std::end(kCheckSteps),
                     [&](const char* s) { return seen.count(s) > 0; });
}

// Records what the account page's status line says after each report it acts on, and holds
// the server once that is a step of the account check: the check then waits, mid-way, for
// its next reply until the test releases the server.
void hold_once_checking(WizardPage_FTP_Account* page, tvtest::FtpServer& ftp,
                        std::set<std::string>& seen, bool& held) {
  // The lambda keeps references to the server, the set and the flag, which are locals of the test.
  // The caller must therefore set report_handled back to nullptr before they go out of scope.
  page->report_handled = [page, &ftp, &seen, &held](const tv::ChainEvent&) {
    seen.insert(label(page->panel()->status));
    // The flag lets the hold happen once. Since `seen` keeps its old steps, the second condition
    // stays true after the test releases the server, and without the flag the next report would
    // hold it again and the check would never finish.
    if (!held && any_check_step(seen)) {
      ftp.hold();
      held = true;
    }
  };
}

// On the web address page: the address typed, Next, the test run; `login` answers the
// login dialog when the server asks for one. Ends on the review page.
void pass_web_page(TargetRig& t, const std::string& typed, const std::string& stored,
                   bool login, const std::string& shot) {
  // A fatal assertion leaves only this helper, not the test that called it, which is why callers
  // wrap the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(t.shown(), PageId::http);
  Wizard_Panel_HTTP* p = t.http()->panel();
  EXPECT_TRUE(screenshot(&t.wizard(), shot));
  expect_not_clipped(&t.wizard(), shot);
  EXPECT_EQ(label(p->status), "");
  type(p->address, typed);
  DialogScript script;
  bool asked = false;
  // Registered even when no login is expected: the dialog would then still be worked and closed,
  // and the comparison of `asked` with `login` below reports it instead of the test hanging in a
  // modal loop.
  work_dialog<CHTTPAuthDlg>(script, [&](CHTTPAuthDlg& d) {
    asked = true;
    EXPECT_EQ(text(d.GetTitle()), "Shop Setup");
    EXPECT_EQ(text(d.user_field()->GetValue()), "tester") << "the FTP login is the first guess";
    EXPECT_EQ(text(d.password_field()->GetValue()), "") << "the FTP password is not offered";
    EXPECT_TRUE(d.password_field()->HasFlag(wxTE_PASSWORD));
    d.user_field()->SetValue(tvtest::kRouterWebUser);
    d.password_field()->SetValue(tvtest::kRouterWebPassword);
    EXPECT_TRUE(screenshot(&d, "55-login-website"));
    expect_not_clipped(&d, "login");
    // Has to come last, as the click ends the modal loop and the dialog's fields must not be
    // touched afterwards.
    click(d.ok_button());
  });
  // What the status line says after each report the page acts on.
  std::set<std::string> seen;
  // Installed before Next so that the first reports of the test are not missed. The step texts
  // replace each other on the status line, hence the set that collects them.
  t.http()->report_handled = [&](const tv::ChainEvent&) { seen.insert(label(p->status)); };
  t.next();
  EXPECT_FALSE(t.wizard().next_button()->IsEnabled()) << "the test runs";
  EXPECT_FALSE(p->address->IsEditable());
  const bool reviewed = wait_for([&] { return t.shown() == PageId::review; }, 60000);
  // Cleared before the assertion below, which returns on failure: the page could otherwise still
  // report into `seen` after this function has ended.
  t.http()->report_handled = nullptr;
  ASSERT_TRUE(reviewed) << "status: " << label(p->status);
  // Checks both directions: the dialog came up when the server wants a login, and stayed away when
  // it does not.
  EXPECT_EQ(asked, login);
  // rfind with position 0 is a "starts with" test. The step number that follows the prefix is left
  // open, so any one step will do.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& s) {
    return s.rfind("Please wait: Testing server capabilities (step ", 0) == 0;
  }));
  // The streamed part is evaluated only when the expectation fails, that is when the list has an
  // entry, so front() is never called on an empty list.
  EXPECT_TRUE(script.shown.empty()) << script.shown.front().message;
  // What is stored can differ from what was typed: an address typed as ".../status-401" is kept as
  // ".../status-401/".
  EXPECT_EQ(t.ctx().settings().http_url, stored);
  EXPECT_TRUE(t.ctx().check_flags().web_checked);
  EXPECT_TRUE(buttons_enabled(t.wizard()));
  EXPECT_EQ(BusyCursor::depth(), 0);
}

// Checks the page as it first appears, with the remote choice preset, then walks to a target and
// back three times on the same page object.
TEST(TargetPages, InstallTypeLeadsToTheChosenTarget) {
  TargetRig t;
  t.next();
  ASSERT_EQ(t.shown(), PageId::install_type);
  Wizard_Panel_Local_Remote* p = t.install_type()->panel();
  EXPECT_EQ(text(p->header->title()), "Installation Type");
  EXPECT_EQ(text(p->header->subtitle()), "Choose whether to perform a local or remote installation");
  EXPECT_EQ(label(p->remote), "Install to a &remote machine");
  EXPECT_EQ(label(p->this_machine), "Install to &this machine");
  // Ids are written as plain numbers here so that a changed id shows up as a failure.
  EXPECT_EQ(p->remote->GetId(), 10004);
  EXPECT_EQ(p->this_machine->GetId(), 10005);
  EXPECT_NE(p->FindWindow(wxID_STATIC), nullptr);
  EXPECT_TRUE(p->remote->GetValue());
  EXPECT_TRUE(t.wizard().next_button()->IsEnabled());
  EXPECT_TRUE(screenshot(&t.wizard(), "50-installtype"));
  expect_not_clipped(&t.wizard(), "installation type");

  struct Case {
    bool this_machine;
    PageId lands;
  };
  // Remote is the preset, so the first round really changes the choice, the second changes it
  // back, and the third shows that a visit to the remote road does not stick.
  for (const Case c : {Case{true, PageId::install_location}, Case{false, PageId::ftp_account},
                       Case{true, PageId::install_location}}) {
    choose(c.this_machine ? p->this_machine : p->remote);
    t.next();
    EXPECT_EQ(t.shown(), c.lands);
    // The setting is read after Next, when the page has handed its choice over to the context.
    EXPECT_EQ(t.ctx().settings().remote, !c.this_machine);
    t.rig().back();
    // Fatal, because the next round clicks on this page and would make no sense on another one.
    ASSERT_EQ(t.shown(), PageId::install_type);
    EXPECT_EQ(p->this_machine->GetValue(), c.this_machine) << "the choice stays";
  }
}

TEST(TargetPages, RemoteRoadThroughTheRealChecksAndTheWebLogin) {
  TargetRig t;
  tvtest::FtpServer ftp;
  // Both servers share one root folder: what the account check uploads over FTP is what the web
  // test then asks for over HTTP.
  tvtest::PhpServer web(ftp.root(), {0, tvtest::status_router()});
  // Only the target folder is made. There is no "shop" folder inside it, so no clash question
  // interrupts the check.
  fs::create_directories(fs::path(ftp.root()) / "status-401");
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  MyWizard& w = t.wizard();
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  EXPECT_EQ(text(p->header->title()), "Remote Server Details");
  EXPECT_EQ(text(p->header->subtitle()), "Enter the details of your FTP account and install location");
  EXPECT_EQ(label(p->status), "Click Next to begin uploading, or Cancel to exit this program.");
  EXPECT_EQ(label(p->location.information), "This installer will create an install folder called 'shop'");
  EXPECT_EQ(label(p->location.folder_label), "Create install folder in:");
  EXPECT_TRUE(p->location.change->IsShown());
  EXPECT_EQ(text(p->port->GetValue()), "21");
  EXPECT_TRUE(p->password->HasFlag(wxTE_PASSWORD));
  // The pointers are held as wxWindow so that text fields, buttons and the security control fit in
  // one table. The control's name is printed on failure, as the id alone would not tell which row
  // it was.
  const std::pair<wxWindow*, int> ids[] = {{p->host, 10000}, {p->location.change, 10001},
                                           {p->user, 10002}, {p->password, 10003},
                                           {p->folder, 10004}, {p->port, 10005},
                                           {p->browse, 10083}, {p->security, 10006}};
  for (const auto& [control, id] : ids) EXPECT_EQ(control->GetId(), id) << text(control->GetName());

  fill(p, {"127.0.0.1", std::to_string(ftp.port()), ftp.user(), ftp.password(), "status-401"});
  EXPECT_TRUE(screenshot(&w, "51-ftpaccount"));
  expect_not_clipped(&w, "FTP account");
  std::set<std::string> seen;
  bool held = false;
  // Has to be in place before Next, or the reports of the first steps would pass unrecorded.
  hold_once_checking(t.ftp_account(), ftp, seen, held);
  t.next();
  // A new target: what the old one got is removed first, then the account is checked.
  EXPECT_EQ(t.shown(), PageId::ftp_account);
  // Read straight after Next with no waiting: the page shows its first step and locks its controls
  // before any reply from the server is handled.
  EXPECT_EQ(label(p->status), "Please wait: Removing temporary installation files");
  EXPECT_FALSE(w.next_button()->IsEnabled());
  EXPECT_FALSE(w.back_button()->IsEnabled());
  EXPECT_FALSE(w.cancel_button()->IsEnabled());
  EXPECT_FALSE(p->host->IsEditable());
  EXPECT_FALSE(p->password->IsEditable());
  EXPECT_FALSE(p->browse->IsEnabled());
  EXPECT_FALSE(p->security->IsEnabled());
  // The depth counts nested busy cursors. It is 1 while the page works and must be back at 0
  // afterwards, so a begin without its end is noticed.
  EXPECT_EQ(BusyCursor::depth(), 1);
  ASSERT_TRUE(wait_for([&] { return held; }, 30000)) << "status: " << label(p->status);
  // The braces build a set of one string, so this looks at the line as it stands now and not at
  // everything recorded so far.
  EXPECT_TRUE(any_check_step({label(p->status)})) << label(p->status);
  EXPECT_TRUE(screenshot(&w, "52-ftpaccount-checking"));
  ftp.release();
  const bool on = wait_for([&] { return t.shown() == PageId::http; }, 60000);
  // Cleared before the assertion that may leave the test, while `seen` and `held` still exist.
  t.ftp_account()->report_handled = nullptr;
  ASSERT_TRUE(on) << "status: " << label(p->status);
  EXPECT_TRUE(t.ctx().check_flags().account_checked);
  // The check's uploads land on the local disk, so its work folder can be looked up directly,
  // below the "shop" folder it created.
  EXPECT_TRUE(fs::is_directory(fs::path(ftp.root()) / "status-401" / "shop" /
                               t.ctx().work_folder_name() / "tmp"));
  // A reference, not a copy: the web login is stored only later, by the web address page, and is
  // read through the same name further down.
  const tv::InstallSettings& s = t.ctx().settings();
  EXPECT_EQ(s.ftp_host, "127.0.0.1");
  EXPECT_EQ(s.ftp_port, ftp.port());
  // Typed as "status-401", kept with a slash at the end, and shown in that form in the guidance
  // text of the next page.
  EXPECT_EQ(s.ftp_dir, "status-401/");
  EXPECT_EQ(BusyCursor::depth(), 0);

  Wizard_Panel_HTTP* h = t.http()->panel();
  EXPECT_EQ(text(h->header->title()), "Web Server Settings");
  EXPECT_EQ(label(h->guidance),
            "You entered 'status-401/' for the install location on your FTP server.\nPlease enter "
            "the URL of the install location on your web server.");
  ASSERT_NO_FATAL_FAILURE(pass_web_page(t, web.url("status-401"), web.url("status-401/"), true,
                                        "53-http"));
  EXPECT_EQ(s.http_user, tvtest::kRouterWebUser);
  EXPECT_EQ(s.http_password, tvtest::kRouterWebPassword);
  const std::string log = t.log();
  // The log has to record the change of target, yet hold neither of the two passwords.
  EXPECT_NE(log.find("New FTP details: "), std::string::npos);
  EXPECT_EQ(log.find(ftp.password()), std::string::npos) << "the FTP password reached the log";
  EXPECT_EQ(log.find(tvtest::kRouterWebPassword), std::string::npos) << "the web password too";

  // Back on the account page with nothing changed: Next goes on without checking again.
  t.rig().back();
  // Two steps back are needed: from the review page to the web address page, and from there to the
  // account page.
  t.rig().back();
  ASSERT_EQ(t.shown(), PageId::ftp_account);
  EXPECT_EQ(text(p->password->GetValue()), ftp.password());
  t.next();
  // No waiting here on purpose: if the account were checked again, the account page would still be
  // shown at this point.
  EXPECT_EQ(t.shown(), PageId::http);
}

TEST(TargetPages, LocalRoadCreatesTheFolderAndChecksIt) {
  TargetRig t;
  tvtest::TempDir root("tarvolo-gui-local");
  // Serves the folder the installation goes into, so root/site/app on disk is reached as site/app/
  // on the web.
  tvtest::PhpServer web(root.path(), {0, tvtest::status_router()});
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(false));
  MyWizard& w = t.wizard();
  Wizard_Panel_Install_Loc* p = t.install_location()->panel();
  EXPECT_EQ(text(p->header->title()), "Specify Install Location");
  EXPECT_EQ(text(p->header->subtitle()), "Where should the files be installed?");
  EXPECT_EQ(p->folder->GetId(), 10002);
  EXPECT_EQ(p->location.change->GetId(), 10000);
  EXPECT_EQ(p->browse->GetId(), 10005);
  EXPECT_EQ(text(p->folder->GetValue()), t.home.dir().path() + "/public_html/")
      << "a folder below the home is suggested";
  EXPECT_TRUE(p->folder->IsEditable());
  EXPECT_TRUE(w.next_button()->IsEnabled());
  // The Next button follows the field: empty disables it, and any later text enables it again
  // without leaving the page.
  type(p->folder, "");
  EXPECT_FALSE(w.next_button()->IsEnabled()) << "no folder";
  const std::string folder = root.file("site/app");
  type(p->folder, folder);
  EXPECT_TRUE(w.next_button()->IsEnabled());
  EXPECT_TRUE(screenshot(&w, "54-installlocation"));
  expect_not_clipped(&w, "install location");

  DialogScript script;
  // The answer is queued before Next because the question opens inside that call, which returns
  // only after it has been answered.
  script.answer(wxID_YES);
  t.next();
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].caption, "Shop Setup");
  // The question shows the folder with a slash at the end although it was typed without one.
  EXPECT_EQ(script.shown[0].message,
            folder + "/ does not exist.\nWould you like to create this folder?");
  EXPECT_TRUE(script.shown[0].style & wxYES_NO);
  EXPECT_TRUE(script.shown[0].style & wxICON_QUESTION);
  // The chosen folder is there as soon as Next returns, while the work folder below it comes from
  // the check and is looked for only after the page has changed.
  EXPECT_TRUE(fs::is_directory(folder));
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }));
  EXPECT_TRUE(fs::is_directory(fs::path(folder) / "shop" / t.ctx().work_folder_name()));
  EXPECT_EQ(t.ctx().settings().local_dir, folder + "/");
  EXPECT_FALSE(t.ctx().settings().remote);
  EXPECT_EQ(text(t.http()->panel()->header->title()), "Local Web Server Settings");
  ASSERT_NO_FATAL_FAILURE(pass_web_page(t, web.url("site/app/"), web.url("site/app/"), false,
                                        "56-http-local"));
}

// The 5-second guard of the web address detection: it waits while the target is not
// prepared, and once it is, a detection that has not answered is stopped and the page goes on.
TEST(TargetPages, DetectionGuardMovesOnWithoutTheDetection) {
  TargetRig t;
  tvtest::FtpServer ftp;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  WizardPage_FTP_Account* page = t.ftp_account();
  Wizard_Panel_FTP_Account* p = page->panel();
  fill(p, {"127.0.0.1", std::to_string(ftp.port()), ftp.user(), ftp.password(), ""});
  std::set<std::string> seen;
  bool held = false;
  // With the server held in the middle of the check, neither the check nor the detection can
  // finish by itself, so whatever moves the page below is the guard.
  hold_once_checking(page, ftp, seen, held);
  t.next();
  ASSERT_TRUE(wait_for([&] { return held; }, 30000)) << label(p->status);
  // The hold was all the callback was for, and no later report should write into the locals of
  // this test.
  page->report_handled = nullptr;
  ASSERT_TRUE(page->guard().IsRunning());
  // Stands in for the 5 seconds running out. The real timer is stopped first, so IsRunning
  // afterwards tells whether the handler started it again and not whether the old run was still
  // going.
  auto tick = [&] {
    page->guard().Stop();
    wxTimerEvent e(page->guard());
    page->GetEventHandler()->ProcessEvent(e);
  };
  tick();
  EXPECT_TRUE(page->guard().IsRunning()) << "another 5 seconds: the target is not prepared";
  EXPECT_EQ(t.shown(), PageId::ftp_account);
  // As if the target were prepared and the detection kept silent.
  t.ctx().check_flags().account_checked = true;
  tick();
  // Lets the held check get its reply, so that it can end and the task count below can fall to 0.
  ftp.release();
  EXPECT_EQ(t.shown(), PageId::http);
  EXPECT_FALSE(page->guard().IsRunning());
  EXPECT_TRUE(buttons_enabled(t.wizard()));
  EXPECT_EQ(BusyCursor::depth(), 0);
  EXPECT_NE(t.log().find("HTTP settings detection timed out.\n"), std::string::npos);
  // Waiting also handles events that arrive meanwhile, so late reports of the stopped check get
  // their chance to move the wizard before the last line looks.
  EXPECT_TRUE(wait_for([&] { return t.ctx().tasks().running_tasks() == 0; }, 30000)) << "the check is stopped";
  EXPECT_EQ(t.shown(), PageId::http) << "nothing it still reported moved the wizard";
}

TEST(TargetPages, ClashQuestionNoStaysYesGoesOn) {
  TargetRig t;
  tvtest::FtpServer ftp;
  // "shop" is the folder name the rig's package uses, so with "site" typed the check finds
  // site/shop already there.
  fs::create_directories(fs::path(ftp.root()) / "site" / "shop");
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  MyWizard& w = t.wizard();
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  fill(p, {"127.0.0.1", std::to_string(ftp.port()), ftp.user(), ftp.password(), "site"});
  const std::string question =
      "The folder 'shop' already exists on the server.\nOverwrite the previous installation?";
  // No comes first because it keeps the page, so the same fields serve for the second round. That
  // the question comes up again also shows that a refusal is not remembered as an answer.
  for (int answer : {wxID_NO, wxID_YES}) {
    DialogScript script;
    script.answer(answer);
    t.next();
    // The question depends on replies from the server, so it comes up some time after Next. The
    // wait also guarantees that shown[0] exists.
    ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 30000)) << label(p->status);
    EXPECT_EQ(script.shown[0].message, question);
    EXPECT_TRUE(script.shown[0].style & wxYES_NO);
    EXPECT_TRUE(script.shown[0].style & wxICON_QUESTION);
    if (answer == wxID_NO) {
      // The check has ended; nothing it still sent moves the page.
      ASSERT_TRUE(wait_for([&] { return t.ctx().tasks().running_tasks() == 0; }, 30000));
      // Reports posted before the task ended may still be queued. They are handled here, so the
      // checks below see the page in its final state.
      drain();
      EXPECT_EQ(t.shown(), PageId::ftp_account);
      EXPECT_TRUE(buttons_enabled(w));
      EXPECT_TRUE(p->host->IsEditable());
      EXPECT_EQ(label(p->status), "Click Next to begin uploading, or Cancel to exit this program.");
      EXPECT_FALSE(t.ctx().check_flags().clash_accepted);
      EXPECT_EQ(BusyCursor::depth(), 0);
    } else {
      ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 30000)) << label(p->status);
      EXPECT_TRUE(t.ctx().check_flags().clash_accepted);
      EXPECT_EQ(script.shown.size(), 1u);
    }
  }
}

TEST(TargetPages, RefusedLoginIsShownAndThePageIsUsableAgain) {
  TargetRig t;
  tvtest::FtpServer ftp;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  // Host, port and user are right and only the password is wrong, so the failure comes from the
  // server's answer to the login.
  fill(p, {"127.0.0.1", std::to_string(ftp.port()), ftp.user(), "wrong", ""});
  DialogScript script;
  script.answer(wxID_OK);
  t.next();
  ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 30000)) << label(p->status);
  const std::string& message = script.shown[0].message;
  // Two fragments are looked for and not the whole text, which leaves room for more between and
  // around them.
  EXPECT_NE(message.find("FTP password incorrect."), std::string::npos) << message;
  EXPECT_NE(message.find("\n\nPlease check settings then click Next to try again."), std::string::npos);
  EXPECT_TRUE(script.shown[0].style & wxICON_EXCLAMATION);
  // The message can come up while the check is still winding down, so the page is examined only
  // after the last task has ended and its reports are handled.
  ASSERT_TRUE(wait_for([&] { return t.ctx().tasks().running_tasks() == 0; }, 30000));
  drain();
  EXPECT_EQ(t.shown(), PageId::ftp_account);
  EXPECT_TRUE(buttons_enabled(t.wizard()));
  EXPECT_TRUE(p->password->IsEditable());
  EXPECT_EQ(text(p->password->GetValue()), "wrong") << "the fields stay as typed";
  EXPECT_EQ(BusyCursor::depth(), 0);
}

// Each page's message for a field it refuses; the page stays, with its buttons.
TEST(TargetPages, RefusedFieldsAreNamed) {
  const std::string no_user = "Please enter a username and password,\nthen try again.";
  const std::string no_host = "Please enter the address of an FTP server,\nthen try again.";
  const std::string absolute =
      "You have entered an absolute path for the install folder,\nbut an absolute path can not "
      "be used.\n\nPlease enter the path of the install folder relative to\nthe ftp account's "
      "home folder, then click Next to continue.";
  // The message is held by reference, so the strings above must outlive the table; as locals
  // declared earlier they do.
  struct FtpCase {
    tv::FtpAccountFields typed;
    const std::string& message;
  };
  // Blanks alone count as an empty field, as "  " for the user and " " for the host show. A
  // leading backslash and a drive letter both make a path absolute, not just a leading slash.
  const FtpCase ftp_cases[] = {
      {{"ftp.example.com", "21", "  ", "pw", "www"}, no_user},
      {{" ", "21", "anna", "pw", "www"}, no_host},
      {{"ftp.example.com", "21", "anna", "pw", "\\www\\htdocs"}, absolute},
      {{"ftp.example.com", "21", "anna", "pw", "C:/www"}, absolute},
  };
  TargetRig t;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  // Expects exactly one message right after Next, without waiting: the page refuses the field
  // itself, before any server is needed. Each call has its own script, so shown[0] belongs to this
  // attempt.
  auto refused = [&](const std::string& message, const std::string& where) {
    DialogScript script;
    script.answer(wxID_OK);
    t.next();
    ASSERT_EQ(script.shown.size(), 1u) << where;
    EXPECT_EQ(script.shown[0].message, message) << where;
    EXPECT_EQ(script.shown[0].caption, "Shop Setup");
    EXPECT_TRUE(script.shown[0].style & wxICON_EXCLAMATION);
    EXPECT_TRUE(buttons_enabled(t.wizard())) << where;
  };
  for (const FtpCase& c : ftp_cases) {
    fill(p, c.typed);
    refused(c.message, c.typed.folder);
    EXPECT_EQ(t.shown(), PageId::ftp_account);
  }
  // The FTP folder browser needs the login first.
  fill(p, {"ftp.example.com", "21", "", "", ""});
  {
    DialogScript script;
    script.answer(wxID_OK);
    click(p->browse);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].message, no_user);
  }

  // The second half of the test uses the same wizard with the other target, reached by going back
  // and choosing this machine.
  t.rig().back();
  choose(t.install_type()->panel()->this_machine);
  t.next();
  ASSERT_EQ(t.shown(), PageId::install_location);
  type(t.install_location()->panel()->folder, "relative/folder");
  refused("Please enter an absolute path.", "relative");
  EXPECT_EQ(t.shown(), PageId::install_location);
  // A level that cannot be made.
  const std::string blocked = t.home.dir().write("blocked", "a file, not a folder");
  type(t.install_location()->panel()->folder, blocked + "/sub");
  {
    DialogScript script;
    // Answers are used in order: Yes to the question whether to create the folder, then OK to the
    // message that it could not be done.
    script.answer(wxID_YES).answer(wxID_OK);
    t.next();
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[1].message, "Unable to create folder:\n" + blocked +
                                           "/sub\nNot a directory\n\nPlease check settings then "
                                           "click Next to try again.");
    EXPECT_EQ(t.shown(), PageId::install_location);
  }

}

// The web address page alone: an address that is only the scheme is refused; "not running
// yet" asks first, and Cancel keeps the page.
TEST(TargetPages, WebAddressRefusedOrNotRunningYet) {
  TargetRig t;
  // The context is prepared by hand and the page shown directly, which skips the intro and target
  // pages and their checks.
  t.ctx().set_needs_web_address(true);
  t.ctx().set_local_dir(t.home.dir().path() + "/");
  t.wizard().ShowPage(t.http());
  ASSERT_EQ(t.shown(), PageId::http);
  Wizard_Panel_HTTP* p = t.http()->panel();
  EXPECT_EQ(p->no_server_yet->GetId(), 10013);
  EXPECT_EQ(p->address->GetId(), 10000);
  EXPECT_EQ(text(p->address->GetValue()), "http://");
  {
    type(p->address, " http:// ");
    DialogScript script;
    script.answer(wxID_OK);
    t.next();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].message,
              "Please enter a valid URL for your web server,\nor uncheck the 'Use target web "
              "server' box,\nthen click Next to try again.");
    EXPECT_TRUE(script.shown[0].style & wxICON_EXCLAMATION);
    EXPECT_EQ(t.shown(), PageId::http);
    EXPECT_TRUE(buttons_enabled(t.wizard()));
  }
  p->no_server_yet->SetValue(true);
  // SetValue on a checkbox sends no event, so the click's event is built by hand, with 1 for
  // checked, and given to the control. Otherwise the page would not learn of the change and the
  // address field would stay enabled.
  wxCommandEvent e(wxEVT_CHECKBOX, p->no_server_yet->GetId());
  e.SetEventObject(p->no_server_yet);
  e.SetInt(1);
  p->no_server_yet->GetEventHandler()->ProcessEvent(e);
  EXPECT_FALSE(p->address->IsEnabled());
  const std::string question =
      "The Shop installer requires access to a\nweb server for some installation tasks.\n\n"
      "Installation can be completed by running this installer\nagain at a later time\n";
  // Cancel goes first since it keeps the page for the second round; OK then leads on to the review
  // page.
  for (int answer : {wxID_CANCEL, wxID_OK}) {
    DialogScript script;
    script.answer(answer);
    t.next();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].message, question);
    EXPECT_TRUE(script.shown[0].style & wxOK);
    EXPECT_TRUE(script.shown[0].style & wxCANCEL);
    EXPECT_TRUE(script.shown[0].style & wxICON_INFORMATION);
    EXPECT_EQ(t.shown(), answer == wxID_OK ? PageId::review : PageId::http);
  }
  // It was set to true at the start, so the false seen here comes from accepting the question.
  EXPECT_FALSE(t.ctx().needs_web_address());
}

// Browse opens the FTP folder browser on the account as typed; the chosen folder goes into
// the folder field relative to the login folder, and Cancel leaves the field alone.
TEST(TargetPages, BrowsePutsTheChosenFtpFolderIntoTheField) {
  TargetRig t;
  tvtest::FtpServer ftp;
  fs::create_directories(fs::path(ftp.root()) / "public_html" / "blog");
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  // The blanks around the host are deliberate: the browser still has to reach the server with
  // them.
  fill(p, {" 127.0.0.1 ", std::to_string(ftp.port()), ftp.user(), ftp.password(), "old"});
  // Cancel runs first, while the field still holds "old", so an unwanted change would show. The OK
  // round then replaces it.
  for (bool ok : {false, true}) {
    DialogScript script;
    work_dialog<CFTPBrowserDlg>(script, [&](CFTPBrowserDlg& d) {
      EXPECT_EQ(text(d.GetTitle()), "Browse for FTP folder");
      wxTreeCtrl* tree = d.tree();
      const wxTreeItemId root = tree->GetRootItem();
      // Listings arrive from the server while this dialog is open, so a folder's children can be
      // looked up only once it is listed and nothing is pending.
      EXPECT_TRUE(wait_for([&] { return d.is_listed(root) && !d.waiting(); }, 30000))
          << text(d.status());
      const wxTreeItemId web = d.find_child(root, "public_html");
      // Activating the folder asks for its contents; "blog" is not in the tree before that second
      // listing has come in.
      d.activate(web);
      EXPECT_TRUE(wait_for([&] { return d.is_listed(web) && !d.waiting(); }, 30000));
      tree->SelectItem(d.find_child(web, "blog"));
      click(dynamic_cast<wxButton*>(
          d.FindWindow(ok ? CFTPBrowserDlg::ID_OK : CFTPBrowserDlg::ID_CANCEL)));
    });
    // Returns only after the dialog has been closed from inside its modal loop, so the field
    // already has its final value on the next line.
    click(p->browse);
    EXPECT_EQ(text(p->folder->GetValue()), ok ? "public_html/blog" : "old");
    EXPECT_TRUE(script.shown.empty());
  }
  EXPECT_EQ(t.log().find(ftp.password()), std::string::npos);
}

// Continuing an installation keeps its target: only the FTP password can be typed again.
TEST(TargetPages, ContinuingKeepsTheTarget) {
  for (bool remote : {true, false}) {
    tv::InstallSettings s;
    s.remote = remote;
    s.ftp_host = "ftp.example.com";
    s.ftp_user = "anna";
    s.ftp_dir = "www/";
    s.local_dir = "/srv/www/";
    s.package_folder_name = "shop";
    // The braces set every step to false, and then one is marked as done, so the record describes
    // an installation that was begun but not finished.
    tv::ProgressSteps steps{};
    steps[0] = true;
    // The record is added by the hook that runs before the wizard is built, so the intro page
    // finds it when it starts.
    TargetRig t([&](const std::string& installer) { add_record(installer, s, steps); });
    auto* intro = t.rig().page<WizardPage_Intro>(PageId::intro);
    choose(intro->continue_install());
    // The first argument after the row is the new state, the second the mask of bits to change;
    // both bits are needed to select and focus the row.
    intro->list()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    drain();
    t.next();
    MyWizard& w = t.wizard();
    // Next goes from the intro straight to the recorded target, past the installation type page,
    // since that choice is already part of the record.
    if (remote) {
      ASSERT_EQ(t.shown(), PageId::ftp_account);
      Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
      EXPECT_EQ(text(p->header->subtitle()),
                "Enter your FTP account password, then click Next to continue.");
      EXPECT_EQ(text(p->host->GetValue()), "ftp.example.com");
      // All the fields that define the target are locked and only the password stays open.
      for (wxTextCtrl* fixed : {p->host, p->port, p->user, p->folder})
        EXPECT_FALSE(fixed->IsEditable()) << text(fixed->GetName());
      EXPECT_TRUE(p->password->IsEditable());
      EXPECT_FALSE(p->location.change->IsEnabled());
      EXPECT_FALSE(p->browse->IsEnabled());
      EXPECT_EQ(label(p->status), "");
      EXPECT_TRUE(screenshot(&w, "59-ftpaccount-continue"));
    } else {
      ASSERT_EQ(t.shown(), PageId::install_location);
      Wizard_Panel_Install_Loc* p = t.install_location()->panel();
      EXPECT_EQ(text(p->folder->GetValue()), "/srv/www/");
      EXPECT_FALSE(p->folder->IsEditable());
      EXPECT_FALSE(p->location.change->IsEnabled());
      EXPECT_FALSE(p->browse->IsEnabled());
    }
    EXPECT_TRUE(buttons_enabled(w));
  }
}

}  // namespace
}  // namespace guitest
