// The account check driver fed report sequences as the check_account task sends them: what the
// front end shows, asks and does for each, the clash question and its restart, the failure
// messages, the given web address, and the 5-second guard of the detection.
#include <gtest/gtest.h>

#include "checks/check_rig.h"
#include "engine/model/engine_codes.h"
#include "engine/pages/account_check.h"
#include "transfer/ssh_host_keys.h"
#include "state/trusted_certificates.h"
#include "support/temp_dir.h"
#include "support/temp_record_roots.h"
#include "transfer/ftp_security.h"
#include "support/scoped_env.h"

namespace tv {
namespace {

using test::CheckRig;
using Do = AccountCheck::Do;

// One report of the task: "step N", "prepared", "web 0/1", "failed RESULT TEXT".
std::string apply(AccountCheck& check, const std::string& report) {
  // Besides the forms named above, "ended" stands for the task going away.
  AccountCheck::Decision d;
  if (report.rfind("step ", 0) == 0) {
    d = check.on_check_step(CheckStep{std::stoi(report.substr(5))});
  } else if (report == "prepared") {
    d = check.on_prepared();
  } else if (report.rfind("web ", 0) == 0) {
    d = check.on_web_result(report[4] == '1');
  } else if (report.rfind("failed ", 0) == 0) {
    // The 7 is the length of "failed ". In "failed 67 FTP password incorrect." the next space is
    // at 9, so the result is the two characters "67" and the rest is split into kind and text by
    // the rig's parser.
    const auto space = report.find(' ', 7);
    const auto [kind, text] = test::parse_failure_notation(report.substr(space + 1));
    d = check.on_check_failed(0, TransferResult(std::stoi(report.substr(7, space - 7))), kind, text);
  } else if (report == "ended") {
    d = check.on_task_ended();
  }
  // Indexed by the value of Do, so the names must stay in the order of that enum; a new action
  // needs its name at the same place here.
  static const char* const names[] = {"nothing", "show_status", "detecting", "stop_detection",
                                      "ask_clash", "restart", "failed", "declined", "passed",
                                      "ask_certificate"};
  // The text is added only when there is one, so an action without text compares as its bare name.
  return std::string(names[static_cast<int>(d.what)]) + (d.text.empty() ? "" : ": " + d.text);
}

// All reports go to the same check, so each answer depends on the ones before it. There is one
// answer per report; tests that care only about the outcome take the last.
std::vector<std::string> run(AccountCheck& check, const std::vector<std::string>& reports) {
  std::vector<std::string> out;
  for (const auto& r : reports) out.push_back(apply(check, r));
  return out;
}

// With remote false no server is set up and the context describes a local installation. The tests
// make a new rig for each case so that flags and log lines do not carry over.
struct Rig {
  explicit Rig(const std::string& tag, bool remote = true) : rig(tag) {
    if (remote) rig.remote("ftp.example.com", 21, "www/");
  }
  CheckRig rig;
  InstallContext& ctx() { return *rig.ctx; }
};

TEST(AccountCheckDriver, RemoteRunShowsEachStepThenPasses) {
  Rig r("ac_remote");
  AccountCheck check(r.ctx());
  EXPECT_EQ(check.start().text, "Please wait: Checking network settings");
  EXPECT_TRUE(check.started());
  // The reports do not come in numeric order: 85 to 89 run between 80 and 81. "prepared" changes
  // nothing on screen; step 84 then switches to detecting, and only the web result ends the check.
  const auto shown = run(check, {"step 80", "step 85", "step 86", "step 89", "step 87", "step 88",
                                 "step 81", "step 82", "step 83", "prepared", "step 84", "web 1"});
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "show_status: Please wait: Checking network settings",
                       "show_status: Please wait: Checking ability to create folders",
                       "show_status: Please wait: Checking ability to upload files",
                       "show_status: Please wait: Checking ability to overwrite files",
                       "show_status: Please wait: Checking ability to delete files",
                       "show_status: Please wait: Checking ability to remove folders",
                       "show_status: Please wait: Creating work folder",
                       "show_status: Please wait: Uploading utility file 1/2",
                       "show_status: Please wait: Uploading utility file 2/2", "nothing",
                       "detecting: Please wait", "passed"}));
  EXPECT_TRUE(r.ctx().check_flags().account_checked);
  EXPECT_TRUE(check.detection_ok());
  EXPECT_TRUE(r.rig.logged("HTTP settings detection callback - success.\n"));
}

TEST(AccountCheckDriver, DetectionResultAndItsLogLine) {
  struct Case {
    bool remote;
    bool ok;
    const char* line;  // "" when nothing is logged
  };
  const Case cases[] = {
      {true, true, "HTTP settings detection callback - success.\n"},
      {true, false, "HTTP settings detection callback - failed.\n"},
      // A local check answers false without detecting anything.
      {false, false, ""},
  };
  for (const Case& c : cases) {
    Rig r("ac_result", c.remote);
    AccountCheck check(r.ctx());
    check.start();
    // A failed detection does not fail the account check: both "web 0" and "web 1" pass it, and
    // detection_ok() is what keeps the difference.
    EXPECT_EQ(apply(check, c.ok ? "web 1" : "web 0"), "passed");
    EXPECT_EQ(check.detection_ok(), c.ok);
    if (*c.line) {
      EXPECT_TRUE(r.rig.logged(c.line));
    } else {
      // Looks for the beginning that the success and the failure line share, so neither may have
      // been logged.
      EXPECT_FALSE(r.rig.logged("HTTP settings detection callback"));
    }
  }
}

TEST(AccountCheckDriver, GivenAddressStopsTheDetection) {
  Rig r("ac_given");
  // The second argument says that the web address is already given. Step 84 then answers
  // stop_detection in place of detecting, and whatever the task still reports afterwards, even a
  // failure, must have no effect and leave no log line.
  AccountCheck check(r.ctx(), true);
  check.start();
  EXPECT_EQ(run(check, {"step 83", "prepared", "step 84", "web 0", "failed 7 late"}),
            (std::vector<std::string>{"show_status: Please wait: Uploading utility file 2/2",
                                      "nothing", "stop_detection", "nothing", "nothing"}));
  EXPECT_FALSE(r.rig.logged("HTTP settings detection"));
}

// A certificate that does not verify: the question shows it; No trusts nothing, Yes trusts it for
// its server in this run and in the record store, and the check starts again.
TEST(AccountCheckDriver, UnverifiedCertificateIsAQuestion) {
  tvtest::TempDir records("ac-cert-records");
  tvtest::ScopedEnv user_dir("TARVOLO_RECORD_USER_DIR", records.path());
  tvtest::ScopedEnv machine_dir("TARVOLO_RECORD_MACHINE_DIR", records.file("machine"));
  // No comes first because both passes share one records folder: a fingerprint stored by Yes would
  // still be there when the No pass expects to find none.
  for (bool yes : {false, true}) {
    reset_ftp_security_state();
    Rig r("ac_cert");
    AccountCheck check(r.ctx());
    check.start();
    CertificateInfo info;
    info.server = "ftp.example.com:21";
    info.sha256 = "AB:CD";
    info.subject = "CN=ftp.example.com";
    info.issuer = "CN=Someone";
    info.not_before = "Jan  1 00:00:00 2026 GMT";
    info.not_after = "Jan  1 00:00:00 2027 GMT";
    info.problem = "self-signed certificate";
    // The refused certificate is noted before the failure report, because the report carries only
    // a result and a text. The check gets the details for its question from the note, whose server
    // matches the rig's host and port.
    note_rejected_certificate(info);
    const std::string shown = run(check, {"step 80", "failed 60 The FTP server's certificate"}).back();
    EXPECT_EQ(shown,
              "ask_certificate: The FTP server's certificate could not be verified.\n"
              "Someone may be listening in on the connection, or the server uses a certificate of "
              "its own.\n\nServer: ftp.example.com:21\nProblem: self-signed certificate\n"
              "SHA-256 fingerprint: AB:CD\nSubject: CN=ftp.example.com\nIssuer: CN=Someone\n"
              "Valid from: Jan  1 00:00:00 2026 GMT\nValid until: Jan  1 00:00:00 2027 GMT\n\n"
              "Trust this certificate for this server?");
    const AccountCheck::Decision d = check.certificate_answered(yes);
    EXPECT_EQ(d.what, yes ? Do::restart : Do::declined);
    // Trust is kept in two places, in the running process and in the record store, and each answer
    // is checked against both.
    EXPECT_EQ(trusted_certificate("ftp.example.com:21"), yes ? "AB:CD" : "");
    EXPECT_EQ(load_trusted_certificate("ftp.example.com:21"), yes ? "AB:CD" : "");
    EXPECT_EQ(check.started(), yes);
  }
  // Another server's refusal, or none at all, is an ordinary failure.
  reset_ftp_security_state();
  Rig r("ac_cert_other");
  AccountCheck check(r.ctx());
  check.start();
  // The report is the same as above, but after the reset no certificate is noted, so there is
  // nothing to ask about and it becomes a plain failure.
  EXPECT_EQ(run(check, {"failed 60 The FTP server's certificate"}).back().rfind("failed: ", 0), 0u);
  // The noted and trusted certificates outlive this test's objects, so they are cleared for the
  // tests that follow.
  reset_ftp_security_state();
}

// An SFTP server's unknown host key: trusted always (this run and the record store), for this
// run only, or not at all.
TEST(AccountCheckDriver, UnknownHostKeyIsTrustedOnceAlwaysOrNot) {
  const std::string server = "ftp.example.com:22";
  const unsigned char key[] = "not a real key, only its bytes";
  // The size includes the literal's closing zero byte. That does no harm as long as check_host_key
  // below is given the same size; otherwise the fingerprints would differ.
  const std::string fp = host_key_fingerprint(key, sizeof key);
  struct Case {
    bool yes, remember;
    Do then;
    const char* trusted;
    const char* stored;
  };
  // The third case asks to remember but answers No: the refusal wins, and nothing is trusted or
  // stored.
  const Case cases[] = {{true, true, Do::restart, fp.c_str(), fp.c_str()},
                        {true, false, Do::restart, fp.c_str(), ""},
                        {false, true, Do::declined, "", ""}};
  for (const Case& c : cases) {
    reset_host_keys();
    // Each case gets its own record roots, so a key stored by the first case cannot make the later
    // ones look trusted.
    tvtest::TempRecordRoots records;
    tvtest::ScopedEnv user_dir("TARVOLO_RECORD_USER_DIR", records.roots().user_dir);
    tvtest::ScopedEnv machine_dir("TARVOLO_RECORD_MACHINE_DIR", records.roots().machine_dir);
    Rig r("ac_key");
    r.ctx().settings().sftp = true;
    r.ctx().settings().ftp_port = 22;
    AccountCheck check(r.ctx());
    check.start();
    // An unknown key is refused, and this refusal is what the check then asks about. It has to
    // come before the failure report, and for the same server and port as in the settings.
    ASSERT_FALSE(check_host_key(server, 0, key, sizeof key));
    const std::string shown = run(check, {"failed 60 host key"}).back();
    EXPECT_EQ(shown.rfind("ask_certificate: The SFTP server's host key is not known yet.", 0), 0u) << shown;
    EXPECT_TRUE(check.asking_host_key());
    EXPECT_EQ(check.certificate_answered(c.yes, c.remember).what, c.then);
    // Trusting for this run only fills the first of these and leaves the record store empty, which
    // is the one difference between the first two cases.
    EXPECT_EQ(trusted_host_key(server), c.trusted);
    EXPECT_EQ(load_trusted_host_key(server), c.stored);
    EXPECT_EQ(r.rig.logged("Host key trusted for " + server + " in this run"), c.yes && !c.remember);
  }
  reset_host_keys();
}

TEST(AccountCheckDriver, ClashAsksAndYesRestartsWithTheClashAccepted) {
  struct Case {
    const char* package_folder;
    const char* question;
  };
  const Case cases[] = {
      {"shop", "The folder 'shop' already exists on the server.\nOverwrite the previous installation?"},
      {"", "The upload folder is not empty.\nFiles in the upload folder may be overwritten during "
           "installation.\nContinue?"},
  };
  for (const Case& c : cases) {
    Rig r("ac_clash");
    // The package folder's name picks the question: with a name, that folder is said to exist;
    // without one, the files go straight into the upload folder and the warning is about that.
    r.ctx().set_package_folder_name(c.package_folder);
    AccountCheck check(r.ctx());
    check.start();
    EXPECT_EQ(run(check, {"step 80", "failed 0 CAPS:CLASH"}).back(),
              std::string("ask_clash: ") + c.question);
    // While the question is open the check does not count as started. Yes starts it again with the
    // same status text as start(), and leaves clash_accepted set in the context for the new run.
    EXPECT_FALSE(check.started());
    const AccountCheck::Decision yes = check.clash_answered(true);
    EXPECT_EQ(yes.what, Do::restart);
    EXPECT_EQ(yes.text, "Please wait: Checking network settings");
    EXPECT_TRUE(r.ctx().check_flags().clash_accepted);
    EXPECT_TRUE(check.started());
    // The second run reports like a first one.
    EXPECT_EQ(run(check, {"step 85", "prepared", "step 84", "web 0"}).back(), "passed");
  }
  Rig r("ac_clash_no");
  AccountCheck check(r.ctx());
  check.start();
  apply(check, "failed 0 CAPS:CLASH");
  // No ends the check for good: the clash stays unaccepted and nothing is started again.
  EXPECT_EQ(check.clash_answered(false).what, Do::declined);
  EXPECT_FALSE(r.ctx().check_flags().clash_accepted);
  EXPECT_FALSE(check.started());
}

TEST(AccountCheckDriver, FailuresBecomeThePagesMessages) {
  struct Case {
    bool mkdir_ok, upload_ok;
    const char* report;
    const char* message;
  };
  const Case cases[] = {
      {true, true, "failed 67 FTP password incorrect.", "FTP password incorrect."},
      {false, false, "failed 0 CAPS:553 Can't create",
       "Unable to create a folder on the FTP server.\nPlease check the FTP user has write "
       "permissions in the target folder.\n\nLast response from FTP server:\n553 Can't create"},
      {true, false, "failed 7 CAPS:425 No data",
       "The connection failed while trying to transfer a file,\nalthough creation of a temporary "
       "folder was possible.\n\nPlease check connection settings.\n\nIt is possible a firewall is "
       "preventing the FTP connection."},
  };
  for (const Case& c : cases) {
    Rig r("ac_fail");
    // These flags say how far the checks got, and with a CAPS report they choose the message.
    // Without mkdir_ok it is about creating folders and quotes the server's reply; with mkdir_ok
    // but not upload_ok it is about the transfer, and "425 No data" is not shown. Other texts are
    // passed on as they are.
    r.ctx().caps.mkdir_ok = c.mkdir_ok;
    r.ctx().caps.upload_ok = c.upload_ok;
    AccountCheck check(r.ctx());
    check.start();
    EXPECT_EQ(apply(check, c.report), std::string("failed: ") + c.message);
    // The page is back in its normal state and a late report changes nothing.
    EXPECT_FALSE(check.started());
  }
}

// After a failure the page takes the user to the field the message is about.
TEST(AccountCheckDriver, FailureNamesTheFieldToCorrect) {
  using Field = AccountCheck::Field;
  const std::pair<const char*, Field> cases[] = {
      {"failed 67 FTP password incorrect.", Field::password},
      {"failed 10 FTP password incorrect.", Field::password},
      {"failed 12 Unknown FTP username.", Field::user},
      {"failed 6 Unable to resolve host.", Field::host},
      {"failed 7 Unable to connect to the FTP server.", Field::host},
      {"failed 9 FTP access denied to this folder.", Field::folder},
      {"failed 0 CAPS:553 Can't create", Field::folder},
      {"failed 28 Connection timed out.", Field::none},
  };
  for (const auto& [report, field] : cases) {
    Rig r("ac_field");
    // Needed for the CAPS case, which then becomes the message about creating a folder and points
    // to the folder field.
    r.ctx().caps.mkdir_ok = false;
    AccountCheck check(r.ctx());
    check.start();
    // The report is taken apart here and not by apply, because apply returns only the action and
    // its text and would lose the field.
    const std::string notation = std::string(report).substr(7);
    const auto space = notation.find(' ');
    const auto [kind, text] = test::parse_failure_notation(notation.substr(space + 1));
    const AccountCheck::Decision d =
        check.on_check_failed(0, TransferResult(std::stoi(notation.substr(0, space))), kind, text);
    EXPECT_EQ(d.what, Do::failed) << report;
    EXPECT_EQ(d.field, field) << report;
  }
}

TEST(AccountCheckDriver, TaskGoneWithoutItsLastReport) {
  Rig r("ac_gone");
  AccountCheck check(r.ctx());
  check.start();
  EXPECT_EQ(run(check, {"step 80", "ended"}).back(),
            "failed: The account check ended without a result.");
  // Prepared, then the detection ended without a word: as after a failed detection.
  check.start();
  // The same check is started a second time after its failure. What decides is whether "prepared"
  // came: before it, a silent end is a failure; after it, the account itself was fine, so the
  // check passes and only the detection counts as failed.
  EXPECT_EQ(run(check, {"prepared", "step 84", "ended"}).back(), "passed");
  EXPECT_FALSE(check.detection_ok());
}

// The guard fires every 5 seconds; the reports that arrive between ticks are given per tick.
TEST(AccountCheckDriver, DetectionGuard) {
  using Timer = AccountCheck::Timer;
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> reports_before_tick;
    std::vector<Timer> ticks;
    bool timed_out;
  };
  // Until "prepared" arrives the guard only asks for another tick, however long the steps take.
  // From then on a tick without a web result gives up, even if "prepared" came just before it, as
  // in the third tick of the first case. A result of either kind, good or bad, stops the timer.
  const Case cases[] = {
      {"prepared late", {{"step 80"}, {"step 81"}, {"prepared"}},
       {Timer::again, Timer::again, Timer::give_up}, true},
      {"result before the tick", {{"step 83", "prepared", "step 84", "web 1"}}, {Timer::stop}, false},
      {"failed detection reported", {{"prepared", "step 84", "web 0"}}, {Timer::stop}, false},
      {"no result", {{"prepared", "step 84"}}, {Timer::give_up}, true},
  };
  for (const Case& c : cases) {
    Rig r("ac_guard");
    AccountCheck check(r.ctx());
    check.start();
    // Entry i of the reports is played just before tick i, so both lists of a case need the same
    // length.
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      run(check, c.reports_before_tick[i]);
      EXPECT_EQ(check.on_timer(), c.ticks[i]) << c.name << " tick " << i;
    }
    EXPECT_EQ(r.rig.logged("HTTP settings detection timed out.\n"), c.timed_out) << c.name;
    // Once the guard has let the page go, a late result is ignored.
    if (c.timed_out) {
      EXPECT_EQ(apply(check, "web 1"), "nothing") << c.name;
      EXPECT_FALSE(check.detection_ok());
      EXPECT_FALSE(r.rig.logged("HTTP settings detection callback"));
    }
    // Neither giving up nor stopping the timer resets the check, unlike a failure, after which
    // started() is false.
    EXPECT_TRUE(check.started());
  }
}

}  // namespace
}  // namespace tv
