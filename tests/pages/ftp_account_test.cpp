// The FTP account page's decisions: what it shows, and what leaving it does with the typed
// details (store and log them, refuse them, start over on another target, start the checks).
#include <gtest/gtest.h>

#include "checks/check_rig.h"
#include "engine/pages/ftp_account.h"
#include "engine/pages/page_helpers.h"

namespace tv {
namespace {

using test::CheckRig;
using Leave = FtpAccount::Leave;

// The values, in order, are host, port, user, password and folder, typed untidily on purpose. The
// blanks around the host are trimmed, the empty port becomes the protocol's default, and the
// folder is stored as "www/htdocs/" with forward slashes and a closing one.
const FtpAccountFields kTyped{" ftp.example.com ", "", "anna", "pw-1", "www\\htdocs"};

TEST(FtpAccountPage, ShownFromTheSettings) {
  struct Case {
    int action;
    bool sftp;
    bool read_only;
    const char* subtitle;
    const char* status;
  };
  // Continuing and configuring work on a target that is already settled, so the details are
  // read-only and the subtitle asks for the password alone. The protocol changes just its name in
  // the subtitle.
  const Case cases[] = {
      {chosen::fresh, false, false, "Enter the details of your FTP account and install location",
       "Click Next to begin uploading, or Cancel to exit this program."},
      {chosen::continue_install, false, true,
       "Enter your FTP account password, then click Next to continue.", ""},
      {chosen::configure, false, true,
       "Enter your FTP account password, then click Next to continue.", ""},
      {chosen::fresh, true, false, "Enter the details of your SFTP account and install location",
       "Click Next to begin uploading, or Cancel to exit this program."},
      {chosen::continue_install, true, true,
       "Enter your SFTP account password, then click Next to continue.", ""},
  };
  for (const Case& c : cases) {
    CheckRig rig("ftp_shown");
    rig.remote("ftp.example.com", 2121, "www/", "anna", "pw");
    rig.ctx->settings().sftp = c.sftp;
    rig.ctx->set_chosen_action(c.action);
    FtpAccount page(*rig.ctx);
    const FtpAccount::View v = page.shown();
    EXPECT_EQ(v.fields.host, "ftp.example.com");
    // The stored number is shown as text, and unchanged for the SFTP rows too: switching the
    // protocol does not replace a port that is already set.
    EXPECT_EQ(v.fields.port, "2121");
    EXPECT_EQ(v.fields.user, "anna");
    EXPECT_EQ(v.fields.password, "pw");
    EXPECT_EQ(v.fields.folder, "www/");
    EXPECT_EQ(v.title, "Remote Server Details");
    EXPECT_EQ(v.details_read_only, c.read_only) << c.action;
    EXPECT_EQ(v.subtitle, c.subtitle);
    EXPECT_EQ(v.status, c.status);
  }
}

TEST(FtpAccountPage, LeavingStoresAndLogsTheDetailsInEitherDirection) {
  // Going back stores the details just as going forward does, so nothing typed is lost when the
  // user returns.
  for (bool forward : {false, true}) {
    CheckRig rig("ftp_store");
    FtpAccount page(*rig.ctx);
    page.shown();
    page.leave(kTyped, forward);
    const InstallSettings& s = rig.ctx->settings();
    // The page is the remote target's, also when the installation type page was skipped.
    EXPECT_TRUE(s.remote);
    EXPECT_EQ(s.ftp_host, "ftp.example.com");
    EXPECT_EQ(s.ftp_port, 21);
    EXPECT_EQ(s.ftp_user, "anna");
    EXPECT_EQ(s.ftp_password, "pw-1");
    EXPECT_EQ(s.ftp_dir, "www/htdocs/");
    EXPECT_TRUE(rig.logged("New FTP details: ftp://ftp.example.com:21/www/htdocs/\n"));
    // The log line carries the server and folder, and the password must not turn up anywhere in
    // the log.
    EXPECT_FALSE(rig.logged("pw-1"));
  }
}

TEST(FtpAccountPage, SftpIsStoredLoggedAndShownAgain) {
  CheckRig rig("ftp_sftp");
  FtpAccount page(*rig.ctx);
  page.shown();
  FtpAccountFields typed = kTyped;
  typed.sftp = true;
  page.leave(typed, false);
  const InstallSettings& s = rig.ctx->settings();
  EXPECT_TRUE(s.sftp);
  // The port was left empty, so the protocol picks it: 22 here, where plain FTP gives 21.
  EXPECT_EQ(s.ftp_port, 22);
  EXPECT_TRUE(rig.logged("New FTP details: sftp://ftp.example.com:22/www/htdocs/\n"));
  EXPECT_TRUE(rig.logged("Protocol: sftp\n"));
  // The line on FTP security has no place in an SFTP log, which names the protocol instead.
  EXPECT_FALSE(rig.logged("FTP security:"));
  EXPECT_TRUE(page.shown().fields.sftp);
}

// With a key file the secret field is the key's passphrase: never the account's password,
// never logged, and shown again in the same field; over FTP a key file means nothing.
TEST(FtpAccountPage, KeyFileTakesTheSecretAsItsPassphrase) {
  for (bool sftp : {true, false}) {
    CheckRig rig("ftp_key");
    FtpAccount page(*rig.ctx);
    page.shown();
    FtpAccountFields typed = kTyped;
    typed.sftp = sftp;
    // Typed with blanks at both ends, which have to be gone in the stored path.
    typed.key_file = " /home/anna/.ssh/id_ed25519 ";
    page.leave(typed, false);
    const InstallSettings& s = rig.ctx->settings();
    // The one typed secret ends up in exactly one setting: the passphrase for SFTP with a key, the
    // password for FTP. Over FTP the key path is dropped as well.
    EXPECT_EQ(s.ssh_key_file, sftp ? "/home/anna/.ssh/id_ed25519" : "");
    EXPECT_EQ(s.ssh_key_passphrase, sftp ? "pw-1" : "");
    EXPECT_EQ(s.ftp_password, sftp ? "" : "pw-1");
    EXPECT_FALSE(rig.logged("pw-1"));
    const FtpAccountFields shown = page.shown().fields;
    // The field is filled from whichever setting holds the secret, so the user sees the same text
    // in both rounds.
    EXPECT_EQ(shown.password, "pw-1");
    EXPECT_EQ(shown.key_file, s.ssh_key_file);
    EXPECT_EQ(ftp_account_labels(true, true).password, "Key passphrase:");
  }
}

TEST(FtpAccountPage, WhatLeavingForwardDecides) {
  struct Case {
    const char* name;
    int action;
    bool forward;
    FtpAccountFields typed;
    Leave what;
    const char* text;
  };
  // The first two rows carry input that would be refused on the way forward, yet going back or
  // configuring lets it pass. The "no host" and "absolute" rows have an empty password and are
  // refused for another reason, so a missing password alone does not bring up the first message. A
  // leading backslash counts as absolute, like a leading slash.
  const Case cases[] = {
      {"back, nothing checked", chosen::fresh, false, {"", "", "", "", "/abs"}, Leave::allow, ""},
      {"configure, nothing checked", chosen::configure, true, {"", "", "", "", "/abs"},
       Leave::allow, ""},
      {"no user", chosen::fresh, true, {"h", "", "", "", ""}, Leave::refuse,
       "Please enter a username and password,\nthen try again."},
      {"no host", chosen::fresh, true, {"", "", "u", "", ""}, Leave::refuse,
       "Please enter the address of an FTP server,\nthen try again."},
      {"absolute", chosen::fresh, true, {"h", "", "u", "", "\\www\\htdocs"}, Leave::refuse,
       "You have entered an absolute path for the install folder,\nbut an absolute path can not "
       "be used.\n\nPlease enter the path of the install folder relative to\nthe ftp account's "
       "home folder, then click Next to continue."},
      {"new target", chosen::fresh, true, kTyped, Leave::start_over,
       "Please wait: Removing temporary installation files"},
  };
  for (const Case& c : cases) {
    CheckRig rig("ftp_leave");
    rig.ctx->set_chosen_action(c.action);
    FtpAccount page(*rig.ctx);
    page.shown();
    const FtpAccount::Decision d = page.leave(c.typed, c.forward);
    EXPECT_EQ(d.what, c.what) << c.name;
    EXPECT_EQ(d.text, c.text) << c.name;
  }
}

TEST(FtpAccountPage, AnotherTargetStartsOverThenTheChecksRun) {
  CheckRig rig("ftp_over");
  FtpAccount page(*rig.ctx);
  page.shown();
  // This and the next three lines leave traces of work on an earlier target, all of which have to
  // be gone once another target is typed.
  rig.ctx->settings().work_folder_name = "tarvolo-work-dir-1";
  rig.ctx->set_step(Step::package_uploaded, true);
  rig.ctx->check_flags().web_checked = true;
  rig.ctx->check_flags().clash_accepted = true;

  EXPECT_EQ(page.leave(kTyped, true).what, Leave::start_over);
  EXPECT_EQ(rig.ctx->steps(), ProgressSteps{});
  EXPECT_FALSE(rig.ctx->check_flags().web_checked);
  EXPECT_FALSE(rig.ctx->check_flags().clash_accepted);
  // The new target gets a new name with the same prefix, so its work folder is not confused with
  // the one being removed.
  EXPECT_NE(rig.ctx->work_folder_name(), "tarvolo-work-dir-1");
  EXPECT_EQ(rig.ctx->work_folder_name().rfind("tarvolo-work-dir-", 0), 0u);

  // The removal's end starts the checks, once.
  const FtpAccount::Decision d = page.removal_done();
  EXPECT_EQ(d.what, Leave::start_checks);
  EXPECT_EQ(d.text, "Please wait: Checking network settings");
  EXPECT_TRUE(page.check().started());
  // The check's own simulated Next (details unchanged, checks started) lets the page go.
  EXPECT_EQ(page.leave(kTyped, true).what, Leave::allow);
}

// Each row leaves the page twice, first with `kTyped` and then with its own fields. The second
// decision shows which differences count as another target and which go straight to the checks.
TEST(FtpAccountPage, OnlyTheTypedChangesStartOver) {
  struct Case {
    const char* name;
    FtpAccountFields second;
    bool new_folder_name;
    Leave what;
  };
  FtpAccountFields password = kTyped;
  // A new password alone is treated as a change of target, so the temporary files are removed and
  // the steps begin again.
  password.password = "pw-2";
  FtpAccountFields port = kTyped;
  port.port = "2121";
  FtpAccountFields blanks = kTyped;
  blanks.user = "  anna ";  // reads the same
  FtpAccountFields sftp = kTyped;
  sftp.sftp = true;
  // Typed out because an empty port would become 22 and change two things at once; the first round
  // stored 21 for its empty port.
  sftp.port = "21";  // the same server and port, only the protocol changed
  const Case cases[] = {
      {"same again", kTyped, false, Leave::start_checks},
      {"same, other blanks", blanks, false, Leave::start_checks},
      {"password only", password, false, Leave::start_over},
      {"port only", port, false, Leave::start_over},
      {"protocol only", sftp, false, Leave::start_over},
      {"package folder renamed", kTyped, true, Leave::start_over},
  };
  for (const Case& c : cases) {
    CheckRig rig("ftp_changes");
    FtpAccount page(*rig.ctx);
    page.shown();
    // The new context holds none of these details yet, so the first departure starts over. The
    // rows depend on that, hence the assertion.
    ASSERT_EQ(page.leave(kTyped, true).what, Leave::start_over);
    // The check failed: the normal state, and the details as they are count as seen.
    page.restore();
    // Renamed after `restore`, which takes the current details as the baseline. Done earlier, the
    // new name would already be part of it and no change would be seen.
    if (c.new_folder_name) rig.ctx->set_package_folder_name("other");
    EXPECT_EQ(page.leave(c.second, true).what, c.what) << c.name;
  }
}

TEST(FtpAccountPage, PreparedTargetLetsThePageGo) {
  CheckRig rig("ftp_prepared");
  rig.remote("ftp.example.com", 21, "www/", "anna", "pw");
  rig.ctx->set_chosen_action(chosen::continue_install);
  FtpAccount page(*rig.ctx);
  const FtpAccount::View v = page.shown();
  // Stands for an account that was already checked. Together with unchanged details it lets the
  // page go at once; without it, the same details start the checks.
  rig.ctx->check_flags().account_checked = true;
  // The fields go back exactly as shown, so they match the baseline that showing the page set.
  EXPECT_EQ(page.leave(v.fields, true).what, Leave::allow);
  EXPECT_FALSE(page.check().started());
}

}  // namespace
}  // namespace tv
