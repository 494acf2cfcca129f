// SFTP on the FTP account page against Debian's OpenSSH server on loopback: the protocol choice
// and the port it sets, the question about the server's unknown host key (Cancel sends nothing
// and trusts nothing; trusted once, the check goes on and nothing is remembered; trusted always
// in the folder browser, it is remembered), a server whose key changed, refused before any
// password goes out, and Cancel during the upload, which leaves the server as it was.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "engine/model/installation_chain_messages.h"
#include "engine/run/install_context.h"
#include "gui/target_rig.h"
#include "state/installer_log.h"
#include "state/trusted_certificates.h"
#include "support/php_server.h"
#include "support/sshd_server.h"
#include "support/test_support.h"
#include "transfer/ssh_host_keys.h"
#include "ui/dialogs/ftp_browser_dlg.h"
#include "ui/dialogs/ftp_browser_new_dlg.h"
#include "ui/common/header_strip.h"
#include "ui/wizard/actions_page.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/wizard/http_page.h"
#include "ui/wizard/review_page.h"

namespace guitest {
namespace {

namespace fs = std::filesystem;
using tv::PageId;
using tvtest::SshdServer;

// Setting a wxChoice's selection from code sends no event, so the choice event is built and sent
// by hand. ProcessWindowEvent runs the handlers before it returns, so callers can check the page's
// fields on the next line.
void choose(wxChoice* choice, int index) {
  choice->SetSelection(index);
  wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
  e.SetInt(index);
  e.SetEventObject(choice);
  choice->ProcessWindowEvent(e);
}

// Call this after choose(): picking a protocol can rewrite the port, and this puts the test
// server's own port in. It also empties the folder, so a test that wants one sets it afterwards.
void fill(Wizard_Panel_FTP_Account* p, const SshdServer& sshd) {
  p->host->SetValue("127.0.0.1");
  p->port->SetValue(std::to_string(sshd.port()));
  p->user->SetValue(sshd.user());
  p->password->SetValue(sshd.password());
  p->folder->SetValue("");
}

// Counts refused and accepted logins alike, since sshd writes "Failed password for" and "Accepted
// password for". A key login is logged as "Accepted publickey for" and is not counted. Moving on
// by one character after a match is enough to keep it from being found twice.
int password_attempts(const SshdServer& sshd) {
  const std::string log = sshd.log_text();
  int n = 0;
  for (size_t at = 0; (at = log.find(" password for ", at)) != std::string::npos; ++at) ++n;
  return n;
}

// True once a check has ended and given the page back: still the account page, Next enabled, the
// host editable and no busy cursor left. Tests poll it with wait_for, because the page gets there
// some time after the dialog is answered.
bool page_normal(TargetRig& t, Wizard_Panel_FTP_Account* p) {
  return t.shown() == PageId::ftp_account && t.wizard().next_button()->IsEnabled() &&
         p->host->IsEditable() && BusyCursor::depth() == 0;
}

// The system's message box cannot be pictured from inside the hook that answers it; the
// toolkit's own box with the same texts shows how the question reads and wraps.
void picture_question(const DialogScript::Shown& q, const std::string& name) {
  wxGenericMessageDialog box(nullptr, wxString::FromUTF8(q.message), wxString::FromUTF8(q.caption),
                             q.style);
  const tv::HostKeyAnswerLabels labels = tv::host_key_answer_labels();
  // Yes stands for always, No for this time and Cancel for refusing. The tests rely on the same
  // mapping when they answer with wxID_YES, wxID_NO or wxID_CANCEL.
  box.SetYesNoCancelLabels(wxString::FromUTF8(labels.always), wxString::FromUTF8(labels.once),
                           wxString::FromUTF8(labels.refuse));
  // Queued before ShowModal, which blocks; the modal loop then runs it. The lambda refers to the
  // box on this stack frame, which stays alive because ShowModal returns only after EndModal.
  wxTheApp->CallAfter([&box, name] {
    EXPECT_TRUE(wait_for([&] { return mapped(&box); }));
    EXPECT_TRUE(screenshot(&box, name));
    box.EndModal(wxID_OK);
  });
  box.ShowModal();
}

class SftpPage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = SshdServer::unavailable_reason();
    ASSERT_TRUE(why.empty()) << why;
    tv::reset_host_keys();
    sshd = std::make_unique<SshdServer>();
  }
  void TearDown() override { tv::reset_host_keys(); }
  // The session's "www" folder, the user's own, as a hosting account has it.
  std::string make_www() {
    const std::string www = sshd->root() + "/www";
    fs::create_directories(www);
    const passwd* user = ::getpwnam(sshd->user().c_str());
    EXPECT_NE(user, nullptr);
    if (user) {
      EXPECT_EQ(::chown(www.c_str(), user->pw_uid, user->pw_gid), 0);
    }
    return www;
  }
  // From the start to the review page over SFTP into "www", the key trusted always (the first
  // answer of `script`), the web address on `web`.
  void to_review(TargetRig& t, const tvtest::PhpServer& web, DialogScript& script) {
    ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
    Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
    choose(p->protocol, 1);
    fill(p, *sshd);
    p->folder->SetValue("www");
    script.answer(wxID_YES);  // always trust the key
    t.next();
    ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000)) << text(p->status->GetLabel());
    t.http()->panel()->address->SetValue(wxString::FromUTF8(web.url("www/")));
    t.next();
    ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::review; }, 60000)) << t.log();
  }
  std::unique_ptr<SshdServer> sshd;
};

TEST_F(SftpPage, ProtocolChoiceSetsThePortAndTheHostKeyIsAskedAbout) {
  TargetRig t;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  ASSERT_EQ(p->protocol->GetCount(), 2u);
  EXPECT_EQ(text(p->protocol->GetString(0)), "FTP");
  EXPECT_EQ(text(p->protocol->GetString(1)), "SFTP (SSH)");
  EXPECT_EQ(p->protocol->GetSelection(), 0) << "FTP is the default";
  EXPECT_EQ(text(p->protocol->GetName()), "Protocol:");
  // Puts FTP's default in the field, so that the switch has a default port to replace: 21 becomes
  // 22 here, and 22 becomes 21 on the way back.
  p->port->SetValue("21");
  choose(p->protocol, 1);
  EXPECT_EQ(text(p->port->GetValue()), "22");
  EXPECT_FALSE(p->security->IsShown()) << "SSH always encrypts";
  EXPECT_EQ(text(p->host_label->GetLabel()), "SFTP server address:");
  EXPECT_EQ(text(p->password->GetName()), "SFTP password:");
  EXPECT_EQ(text(p->header->subtitle()), "Enter the details of your SFTP account and install location");
  choose(p->protocol, 0);
  EXPECT_EQ(text(p->port->GetValue()), "21");
  EXPECT_TRUE(p->security->IsShown());
  EXPECT_EQ(text(p->host_label->GetLabel()), "FTP server address:");
  EXPECT_EQ(text(p->header->subtitle()), "Enter the details of your FTP account and install location");
  // 2222 is neither protocol's default, so switching must leave it alone.
  p->port->SetValue("2222");
  choose(p->protocol, 1);
  EXPECT_EQ(text(p->port->GetValue()), "2222") << "a port the user typed stays";

  fill(p, *sshd);
  EXPECT_TRUE(screenshot(&t.wizard(), "51c-ftpaccount-sftp"));
  for (const std::string& c : clipped_controls(&t.wizard())) ADD_FAILURE() << c;
  // Trusted keys are looked up by this host:port string, and the question has to show it too.
  const std::string server = "127.0.0.1:" + std::to_string(sshd->port());
  // Cancel trusts nothing; "Trust this time" (No) trusts the key for this run only.
  for (int answer : {wxID_CANCEL, wxID_NO}) {
    // A new script for each round, so shown[0] is this round's question. Cancel has to come first:
    // it leaves the key untrusted, so the second round is asked again, whereas after No there
    // would be nothing left to ask.
    DialogScript script;
    script.answer(answer);
    if (answer == wxID_CANCEL)
      script.seen = [](const DialogScript::Shown& q) { picture_question(q, "51d-sftp-host-key"); };
    t.next();
    // Asserted, not just expected, because shown[0] is read right after it.
    ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 60000)) << text(p->status->GetLabel());
    const DialogScript::Shown& q = script.shown[0];
    for (const std::string& part : {std::string("ED25519"), sshd->fingerprint(), server})
      EXPECT_NE(q.message.find(part), std::string::npos) << part << "\n" << q.message;
    EXPECT_TRUE(q.style & wxCANCEL);
    EXPECT_TRUE(q.style & wxCANCEL_DEFAULT) << "trusting is never the default";
    EXPECT_EQ(password_attempts(*sshd), 0) << "no password before the key is trusted";
    if (answer == wxID_CANCEL) {
      ASSERT_TRUE(wait_for([&] { return page_normal(t, p); }, 10000));
      EXPECT_FALSE(p->security->IsShown());
      EXPECT_EQ(tv::trusted_host_key(server), "") << "nothing trusted on Cancel";
    } else {
      ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000))
          << text(p->status->GetLabel()) << "\n" << t.log();
      EXPECT_EQ(script.shown.size(), 1u) << "asked once";
      // trusted_host_key also sees a key trusted for this run only, while load_trusted_host_key
      // sees just what was remembered. After No the first gives the fingerprint and the second is
      // still empty.
      EXPECT_EQ(tv::trusted_host_key(server), sshd->fingerprint());
      EXPECT_GT(password_attempts(*sshd), 0);
    }
    EXPECT_EQ(tv::load_trusted_host_key(server), "") << "nothing remembered but on Always trust";
  }
  // The last round went through to the web address page, so the settings now hold the account as
  // the check accepted it.
  EXPECT_TRUE(t.ctx().settings().sftp);
  EXPECT_EQ(t.ctx().settings().ftp_port, sshd->port());
  EXPECT_NE(t.log().find("Protocol: sftp\n"), std::string::npos) << t.log();
  EXPECT_EQ(t.log().find(sshd->password()), std::string::npos) << "the password is never logged";
}

// The browser asks about the key as the check does, then lists the login folder over SFTP
// and makes a folder there.
TEST_F(SftpPage, FolderBrowserAsksAboutTheKeyListsAndMakesAFolder) {
  TestHome home;
  fs::create_directories(sshd->root() + "/public_html/blog");
  fs::create_directories(sshd->root() + "/logs");
  // The account's own folders, as on a host.
  const passwd* user = ::getpwnam(sshd->user().c_str());
  // getpwnam gives null for an unknown account. The folders were made by the test process, so
  // without the change of owner the logged-in account could be unable to create "new site" in
  // blog. Giving files to another user needs root rights.
  ASSERT_NE(user, nullptr);
  for (const char* d : {"/public_html", "/public_html/blog", "/logs"})
    ASSERT_EQ(::chown((sshd->root() + d).c_str(), user->pw_uid, user->pw_gid), 0);
  // A dialog a failed step leaves open ends the test rather than hanging it.
  wxTimer watchdog;
  // browse_ftp_folder blocks in a modal loop, but timer events still arrive there. Every modal
  // dialog is ended, since the new-folder dialog can be open on top of the browser.
  watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    ADD_FAILURE() << "a dialog was still open after 60 s";
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
  });
  watchdog.StartOnce(60000);
  tv::InstallerLog log;
  log.open(home.dir().file("browser-log.txt"));
  DialogScript script;
  script.answer(wxID_YES);  // always trust
  // Runs inside the browser's modal loop. A failed ASSERT leaves only this lambda, with the
  // browser still open, and then the watchdog has to close it.
  auto drive = [&](CFTPBrowserDlg& d) {
    wxTreeCtrl* tree = d.tree();
    const wxTreeItemId root_item = tree->GetRootItem();
    // Listings arrive later than the request, so each step waits until the folder is listed and
    // the dialog is idle before it looks for children.
    ASSERT_TRUE(wait_for([&] { return d.is_listed(root_item) && !d.waiting(); }, 30000)) << text(d.status());
    wxTreeItemIdValue cookie;
    std::vector<std::string> names;
    for (wxTreeItemId c = tree->GetFirstChild(root_item, cookie); c.IsOk(); c = tree->GetNextChild(root_item, cookie))
      names.push_back(text(tree->GetItemText(c)));
    // Compares the whole list in order, so an unexpected extra entry in the login folder fails as
    // well.
    EXPECT_EQ(names, (std::vector<std::string>{"logs", "public_html"}));
    const wxTreeItemId web = d.find_child(root_item, "public_html");
    ASSERT_TRUE(web.IsOk());
    tree->Expand(web);
    ASSERT_TRUE(wait_for([&] { return d.is_listed(web) && !d.waiting(); }));
    const wxTreeItemId blog = d.find_child(web, "blog");
    ASSERT_TRUE(blog.IsOk());
    d.activate(blog);
    ASSERT_TRUE(wait_for([&] { return d.is_listed(blog) && !d.waiting(); }));
    EXPECT_EQ(text(d.GetTitle()), "Browse for SFTP folder");
    EXPECT_TRUE(screenshot(&d, "43-ftp-browser-sftp"));
    // Opens the new-folder dialog, which script.other fills in and confirms. The wait that follows
    // is for the new item to turn up in the tree.
    click(dynamic_cast<wxButton*>(wxWindow::FindWindowByName("new_folder", &d)));
    ASSERT_TRUE(wait_for([&] { return d.find_child(blog, "new site").IsOk(); }));
    // Looks on the server's disk, so a folder that was only added to the tree would not pass.
    EXPECT_TRUE(fs::is_directory(sshd->root() + "/public_html/blog/new site"));
    tree->SelectItem(d.find_child(blog, "new site"));
    click(dynamic_cast<wxButton*>(wxWindow::FindWindowByName("ok", &d)));
  };
  // Handles the dialogs that are not message boxes. Returning wxID_NONE lets the dialog open as
  // usual, so the work on it is queued with CallAfter to run once its modal loop is going.
  script.other = [&](wxDialog* dialog) -> int {
    if (auto* b = dynamic_cast<CFTPBrowserDlg*>(dialog)) {
      wxTheApp->CallAfter([&drive, b] { drive(*b); });
    } else if (auto* n = dynamic_cast<CFTPBrowserNewDlg*>(dialog)) {
      wxTheApp->CallAfter([n] {
        n->name_field()->SetValue("new site");
        click(dynamic_cast<wxButton*>(wxWindow::FindWindowByName("ok", n)));
      });
    }
    return int(wxID_NONE);
  };
  // Returns only when the browser has closed, so the script, its hook and the watchdog must all be
  // in place before this call.
  const auto path = browse_ftp_folder(
      nullptr, log, tv::BrowserAccount{"127.0.0.1", sshd->port(), sshd->user(), sshd->password(), true},
      "Shop Setup");
  // One question for the whole session, although several folders were listed and one was made.
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_NE(script.shown[0].message.find(sshd->fingerprint()), std::string::npos) << script.shown[0].message;
  EXPECT_EQ(path, std::optional<std::string>("/public_html/blog/new site"));
  EXPECT_EQ(tv::load_trusted_host_key("127.0.0.1:" + std::to_string(sshd->port())), sshd->fingerprint());
}

// Another key than the one trusted for this server: a warning, no question, no password.
TEST_F(SftpPage, ChangedKeyIsRefusedBeforeThePassword) {
  TargetRig t;
  const std::string server = "127.0.0.1:" + std::to_string(sshd->port());
  // Has the length of a real fingerprint: a SHA-256 digest is 32 bytes, or 256 bits, and at 6 bits
  // a character unpadded base64 needs 43 characters.
  const std::string other = "SHA256:" + std::string(43, 'A');
  ASSERT_TRUE(tv::save_trusted_host_key(server, other));
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  choose(p->protocol, 1);
  fill(p, *sshd);
  DialogScript script;
  script.answer(wxID_OK);
  t.next();
  ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 60000)) << text(p->status->GetLabel());
  const DialogScript::Shown& w = script.shown[0];
  // wxYES_NO is the wxYES and wxNO bits together, so this fails if either button is offered.
  EXPECT_FALSE(w.style & wxYES_NO) << "nothing to say yes to";
  for (const std::string& part : {sshd->fingerprint(), other})
    EXPECT_NE(w.message.find(part), std::string::npos) << part << "\n" << w.message;
  ASSERT_TRUE(wait_for([&] { return page_normal(t, p); }, 10000));
  EXPECT_EQ(password_attempts(*sshd), 0) << sshd->log_text();
  // Refusing must not replace the stored key with the one the server offered, or the next try
  // would go through without a warning.
  EXPECT_EQ(tv::load_trusted_host_key(server), other) << "the trusted key stays";
}

// An account with SSH but no SFTP: the page says so in words a user can act on, and stays.
TEST_F(SftpPage, AccountWithoutSftpSaysSo) {
  SshdServer::Options shell_only;
  shell_only.sftp = false;
  sshd.reset();
  sshd = std::make_unique<SshdServer>(shell_only);
  TargetRig t;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  choose(p->protocol, 1);
  fill(p, *sshd);
  DialogScript script;
  script.answer(wxID_NO);  // trust the key this time
  script.answer(wxID_OK);
  t.next();
  ASSERT_TRUE(wait_for([&] { return script.shown.size() >= 2; }, 60000)) << text(p->status->GetLabel());
  const DialogScript::Shown& e = script.shown[1];
  EXPECT_NE(e.message.find("offers no SFTP"), std::string::npos) << e.message;
  EXPECT_EQ(e.message.find("Failed initialization"), std::string::npos) << e.message;
  ASSERT_TRUE(wait_for([&] { return page_normal(t, p); }, 10000));
  wxGenericMessageDialog box(nullptr, wxString::FromUTF8(e.message), wxString::FromUTF8(e.caption), e.style);
  wxTheApp->CallAfter([&box] {
    EXPECT_TRUE(wait_for([&] { return mapped(&box); }));
    EXPECT_TRUE(screenshot(&box, "51f-sftp-no-sftp"));
    box.EndModal(wxID_OK);
  });
  box.ShowModal();
}

// The whole road over SFTP, as a user takes it: the key trusted always, the web address, the
// review naming the protocol, the upload, the post-install script's reply, the done page.
TEST_F(SftpPage, WholeInstallationThroughTheWizard) {
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 251);
  const std::map<std::string, std::string> app = {
      {"app/shop/post-install.php", "<?php echo 'Shop is ready';"}, {"app/shop/lib/data.bin", data}};
  TargetRig t({}, app);
  const std::string www = make_www();
  tvtest::PhpServer web(sshd->root());
  DialogScript script;
  ASSERT_NO_FATAL_FAILURE(to_review(t, web, script));
  auto* review = t.rig().page<WizardPage_Review>(PageId::review);
  const std::string summary = text(review->summary()->GetValue());
  for (const std::string& part :
       {std::string("\tProtocol:\tSFTP (SSH)\n"), "\tHost:\t\t127.0.0.1:" + std::to_string(sshd->port()) + "\n",
        std::string("\tEncryption:\tSSH\n"), std::string("\tDirectory:\t\twww/shop\n")})
    EXPECT_NE(summary.find(part), std::string::npos) << part << " in\n" << summary;
  EXPECT_TRUE(screenshot(&t.wizard(), "63b-review-sftp"));
  script.answer(wxID_OK);  // the post-install script's reply
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::done; }, 120000)) << t.log();
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[1].message, "Shop is ready");
  EXPECT_FALSE(t.wizard().frame().install_problem) << t.log();
  const std::string shop = www + "/shop";
  EXPECT_TRUE(tvtest::TempDir::read_file(shop + "/lib/data.bin") == data);
  for (const auto& e : fs::directory_iterator(shop))
    EXPECT_EQ(e.path().filename().string().rfind("tarvolo-work-dir", 0), std::string::npos)
        << "the work folder is removed";
  EXPECT_TRUE(t.ctx().step(tv::Step::package_uploaded));
  EXPECT_TRUE(t.ctx().step(tv::Step::post_install_script));
  EXPECT_EQ(t.log().find(sshd->password()), std::string::npos) << "the password is never logged";
  t.next();
  EXPECT_EQ(t.wizard().GetReturnCode(), wxID_OK);
}

// Cancel while the files go up over SFTP, answered Yes: the removal takes away everything this
// run made (the package folder, the work folder, the files sent so far), what was there stays,
// and the wizard closes.
TEST_F(SftpPage, CancelDuringTheUploadLeavesTheServerAsItWas) {
  std::map<std::string, std::string> app = {{"app/shop/post-install.php", "<?php echo 'ready';"}};
  std::mt19937 rng(11);
  for (int i = 0; i < 12; ++i) {
    std::string data(1 << 20, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    app["app/shop/data/part-" + std::to_string(i) + ".bin"] = data;
  }
  TargetRig t({}, app);
  const std::string www = make_www();
  tvtest::TempDir::write_file(www + "/keep.html", "mine");
  tvtest::PhpServer web(sshd->root());
  const std::set<std::string> before = tree_below(sshd->root());
  DialogScript script;
  ASSERT_NO_FATAL_FAILURE(to_review(t, web, script));
  EXPECT_TRUE(fs::exists(www + "/shop")) << "the account check made the package folder";

  auto* actions = t.rig().page<WizardPage_Actions>(PageId::actions);
  std::atomic<bool> held = false;
  hold_upload_mid_way(actions, t.ctx(), held, 3 << 20);
  t.next();
  ASSERT_TRUE(wait_for([&] { return held || t.shown() != PageId::actions; }, 120000));
  ASSERT_TRUE(held) << "the upload ended before it could be held";
  script.answer(wxID_YES);  // Cancel: yes, stop and remove
  click(t.wizard().cancel_button());
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_NE(script.shown[1].message.find("Installation is not complete."), std::string::npos);
  ASSERT_TRUE(wait_for([&] { return !t.wizard().IsShown(); }, 120000)) << t.log();
  EXPECT_EQ(t.wizard().GetReturnCode(), wxID_CANCEL);
  EXPECT_EQ(tree_below(sshd->root()), before) << "nothing this run made remains";
  EXPECT_EQ(script.shown.size(), 2u) << "everything was removed: no warning";
}

// A private key with a passphrase logs in on the page, in place of the password: the key row
// is there only for SFTP, the secret field asks for the passphrase, and the check goes on
// without a password ever sent.
TEST_F(SftpPage, PrivateKeyLogsIn) {
  TargetRig t;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  EXPECT_FALSE(p->key_file->IsShown()) << "no key over FTP";
  choose(p->protocol, 1);
  EXPECT_TRUE(p->key_file->IsShown());
  fill(p, *sshd);
  // SetValue sends a text event, as typing does, so the page can react to the key path.
  p->key_file->SetValue(wxString::FromUTF8(sshd->protected_key_file()));
  // With a key file given, the password field carries the passphrase that unlocks the key on this
  // side.
  p->password->SetValue(wxString::FromUTF8(sshd->key_passphrase()));
  EXPECT_EQ(text(p->password_label->GetLabel()), "Key passphrase:");
  EXPECT_TRUE(screenshot(&t.wizard(), "51e-ftpaccount-sftp-key"));
  for (const std::string& c : clipped_controls(&t.wizard())) ADD_FAILURE() << c;
  DialogScript script;
  script.answer(wxID_NO);  // trust the key this time
  t.next();
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000))
      << text(p->status->GetLabel()) << "\n" << t.log();
  // Zero here also rules out a failed password try before the key was used; the next line shows
  // that the key did the login.
  EXPECT_EQ(password_attempts(*sshd), 0) << sshd->log_text();
  EXPECT_NE(sshd->log_text().find("Accepted publickey"), std::string::npos) << sshd->log_text();
  EXPECT_EQ(t.ctx().settings().ssh_key_file, sshd->protected_key_file());
  EXPECT_EQ(t.log().find(sshd->key_passphrase()), std::string::npos) << "the passphrase is never logged";
}

}  // namespace
}  // namespace guitest
