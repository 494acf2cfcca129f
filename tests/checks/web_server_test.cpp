// check_web_server against the real PHP built-in server: the message for each HTTP status, the
// web login kept out of the log, and the 23 server probes with replies the test chose.
#include <gtest/gtest.h>

#include <cstring>

#include "check_rig.h"
#include "engine/checks/helper_requests.h"
#include "engine/checks/server_probes.h"
#include "transfer/ftp_client.h"
#include "support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::CheckRig;

// Collects the numbers of the "status N" calls in the order they came, so a comparison pins the
// order of the probes as well as their set. rfind with position 0 is a prefix test, and substr(7)
// drops "status ", so "status 16" gives 16.
std::vector<int> statuses(const test::RecordingEngineListener& l) {
  std::vector<int> out;
  for (const auto& c : l.calls())
    if (c.rfind("status ", 0) == 0) out.push_back(std::stoi(c.substr(7)));
  return out;
}

struct StatusCase {
  // Serves both as the rig's tag and as the test name suffix, so it has to be unique and made of
  // letters, digits and underscores, or GoogleTest rejects the suite.
  const char* name;
  const char* folder;  // below the web root
  const char* expected_start;
  // Rows that leave this out expect web_test; the login row alone names another code.
  ErrorCode code = error::web_test;
};

class WebStatus : public ::testing::TestWithParam<StatusCase> {};

// run() returning true means only that the task ran: here it is asserted although the check itself
// fails, and the outcome is read from the recorded calls.
TEST_P(WebStatus, FailedPingGivesTheMessageForTheStatus) {
  const StatusCase& c = GetParam();
  CheckRig rig(std::string("status_") + c.name);
  tvtest::TempDir root;
  tvtest::PhpServer web(root.path(), {0, tvtest::status_router()});
  rig.ctx->set_http_url(web.url(c.folder));
  ASSERT_TRUE(rig.run(EngineTask::check_web_server));
  const auto calls = rig.engine.calls();
  // One call in total, so a failed ping is reported once, with no status and no "done" beside it.
  ASSERT_EQ(calls.size(), 1u);
  // Only the start of the call is compared, through rfind at position 0, so the rest of the
  // message can change without breaking the row.
  EXPECT_EQ(calls[0].rfind("error " + std::to_string(code_number(c.code)) + " 0 0 -1 " + c.expected_start, 0), 0u)
      << calls[0];
  // A failed ping leaves the check listener without any call, not even "web 0".
  EXPECT_TRUE(rig.check.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    CheckWebServer, WebStatus,
    ::testing::Values(
        StatusCase{"forbidden", "status-403/", "The folder 'shop' has been created, but access was denied"},
        StatusCase{"not_found", "nowhere/", "A folder 'shop' has been created, but cannot be located"},
        StatusCase{"login", "status-401/", "The web server asks for a login", error::web_login},
        StatusCase{"server_error", "status-500/", "A server error (code 500) was encountered"},
        StatusCase{"bad_gateway", "status-502/", "A server error (code 502) was encountered"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckWebServer, NoServerIsUnableToConnect) {
  CheckRig rig("status_none");
  // Nothing is started on this port; the case relies on it staying unused until the ping.
  const int port = tvtest::free_port();
  rig.ctx->set_http_url("http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_TRUE(rig.run(EngineTask::check_web_server));
  ASSERT_EQ(rig.engine.calls().size(), 1u);
  // The whole text is compared here, unlike in the status cases, and the host is quoted together
  // with its port.
  EXPECT_EQ(rig.engine.calls()[0],
            "error 7 0 0 -1 Unable to connect to the host '127.0.0.1:" + std::to_string(port) +
                "'\nPlease check settings, check whether the server is available,\nand click "
                "Next to try again.");
}

// A local target served by the PHP server: check_account writes the utility files, then
// check_web_server pings and probes.
struct LocalWeb {
  // The same folder is added to the local directory and to the web address, so a file that
  // check_account writes is reachable by HTTP. With "status-401/" the files land in
  // root/status-401/ and are requested below that path, where the router asks for a login.
  explicit LocalWeb(const std::string& tag, const std::string& folder = "")
      : rig(tag), web(root.path(), {0, tvtest::status_router()}) {
    fs::create_directories(fs::path(root.path()) / folder);
    rig.ctx->set_local_dir(root.file(folder));
    rig.ctx->set_http_url(web.url(folder));
  }
  // Has to succeed before check_web_server, which requests the files written here. The check
  // listener is cleared so that a later comparison of its calls sees the web check alone.
  bool prepare() {
    if (!rig.run(EngineTask::check_account) || !rig.check.has("prepared")) return false;
    rig.check.clear();
    return true;
  }
  // Members are built in declaration order, whatever the initializer list says: root has to stay
  // ahead of web, which takes root.path() in its constructor. Destruction runs backwards, so the
  // server goes before its directory.
  tvtest::TempDir root;
  CheckRig rig;
  tvtest::PhpServer web;
};

TEST(CheckWebServer, WebLoginPassesAndNeverReachesTheLog) {
  LocalWeb w("login", "status-401/");
  ASSERT_TRUE(w.prepare());
  // Set only after prepare(), since the local account check gets by without the web login.
  w.rig.ctx->set_http_login(tvtest::kRouterWebUser, tvtest::kRouterWebPassword);
  ASSERT_TRUE(w.rig.run(EngineTask::check_web_server));
  EXPECT_TRUE(w.rig.engine.has("done 7")) << ::testing::PrintToString(w.rig.engine.calls());
  EXPECT_EQ(w.rig.check.calls(), (std::vector<std::string>{"web 1"}));
  const std::string log = w.rig.log();
  // The address must be logged, which shows that the searches below look at a log that really
  // covers the request.
  EXPECT_NE(log.find("Config script URL: " + w.web.url("status-401/")), std::string::npos);
  EXPECT_EQ(log.find(tvtest::kRouterWebUser), std::string::npos);
  // A space becomes %20 inside a URL, so the encoded and the plain spelling are both searched for.
  EXPECT_EQ(log.find("web%20pass"), std::string::npos);
  EXPECT_EQ(log.find("web pass"), std::string::npos);
}

// Every probe answered with a value the test chose, over FTP uploads, as on a hosting account.
TEST(ServerProbes, RemoteProbesFillServerCaps) {
  tvtest::FtpServer ftp;
  CheckRig rig("probes");
  // Serves the FTP root itself, so whatever check_account uploads can be requested over HTTP at
  // once.
  tvtest::PhpServer web(ftp.root());
  rig.remote("localhost", ftp.port(), "");
  ASSERT_TRUE(rig.run(EngineTask::check_account));
  ASSERT_TRUE(rig.check.has("prepared"));
  rig.check.clear();
  // Set after check_account, because that task ends with the address detection and may store its
  // own result in http_url.
  rig.ctx->set_http_url(web.url());
  const tvtest::HelperValues& v = rig.values;
  v.set("encoded.version", "4.1");
  v.set("uname", "Linux web1 5.10.0-21 #1 SMP x86_64");
  // The modes travel as decimal numbers: 420 is octal 644 and 493 is octal 755, the two
  // permissions expected below.
  v.set("testmode", "420:493");
  v.set("uname-m", "x86_64");
  v.set("extensions-dir", "/usr/lib/php/20220829");
  v.set("can-write", "1");
  // The flag replies are spelled differently on purpose: "1", "Yes", "ON", "true" and "yes" are
  // all expected to read as set, while "enabled", given for debug, is expected to read as 0.
  v.set("can-append", "Yes");
  v.set("get-bad-extensions", "dbg ixed");
  v.set("server-software", "Apache/2.4.57 (Debian)");
  v.set("loaders-loaded", "ON");
  v.set("thread-safe", "true");
  v.set("cgi", "0");
  v.set("debug", "enabled");
  v.set("test-dl", "1");
  v.set("safe-mode", "no");
  v.set("extension-dir-exists", "yes");
  v.set("test-url-open", "1");
  v.set("test-gzip", "gzip is not compiled in");
  v.set("test-unzip", "UNZIP SUPPORTED");
  v.set("php-version", "8.2.7");
  ASSERT_TRUE(rig.run(EngineTask::check_web_server));

  // The ids are not in ascending order: 48 comes between 20 and 21, and 40 between 24 and 25. A
  // probe that is moved breaks this even if its result stays the same.
  EXPECT_EQ(statuses(rig.engine), (std::vector<int>{16, 17, 18, 19, 20, 48, 21, 22, 23, 24, 40, 25,
                                                    32, 33, 34, 35, 41, 36, 49, 50, 37, 38, 39}));
  EXPECT_EQ(rig.engine.calls().back(), "done 7 ");
  EXPECT_EQ(rig.check.calls(), (std::vector<std::string>{"web 1"}));
  const ServerCaps& c = rig.ctx->caps;
  EXPECT_TRUE(c.loader_present);
  EXPECT_EQ(c.loader_major * 10 + c.loader_minor, 41);
  EXPECT_STREQ(c.uname, "Linux web1 5.10.0-21 #1 SMP x86_64");
  // The first word of the uname reply.
  EXPECT_STREQ(c.operating_system, "Linux");
  EXPECT_STREQ(c.machine, "x86_");
  EXPECT_STREQ(c.uploaded_file_permission, "644");
  EXPECT_STREQ(c.uploaded_folder_permission, "755");
  EXPECT_STREQ(c.extension_folder, "/usr/lib/php/20220829");
  // The reply is cut before the slash, so version and distribution are dropped.
  EXPECT_STREQ(c.server_software, "Apache");
  EXPECT_STREQ(c.php_version, "8.2.7");
  // 8.2.7 gives 8 * 10000 + 2 * 100 + 7 = 80207, which checks the three parsed parts in one
  // comparison.
  EXPECT_EQ(c.php_major * 10000 + c.php_minor * 100 + c.php_release, 80207);
  EXPECT_EQ(std::vector<int>({c.can_write, c.can_append, c.debugger_extension, c.ixed_extension,
                              c.loaders_loaded, c.thread_safe, c.cgi, c.debug, c.test_dl,
                              c.safe_mode, c.extension_folder_exists, c.url_open, c.gzip, c.unzip}),
            std::vector<int>({1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1}));
  // The FTP flags found by check_account are kept.
  EXPECT_TRUE(c.upload_ok && c.chmod_works);

  const std::string log = rig.log();
  for (const char* line : {"Loaders present - version 4.1\n", "Server caps id 33 : 1\n",
                           "Server caps id 34 : 0\n", "Server caps id 40 : dbg ixedi\n",
                           "Server caps id 25 : Apache\n", "Uploaded file permission: 644\n",
                           "Uploaded folder permission: 755\n", "Server UNAME -m : x86_64\n",
                           "Error testing GZip support : response: \n\ngzip is not compiled in",
                           "Version of PHP installed on server : 8.2.7\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("secret"), std::string::npos);
  // can-append came after the utility file was made writable.
  EXPECT_GE(ftp.count("SITE"), 1);
  // The path is quoted in the command, and the whole line has to match one the FTP server
  // received.
  const std::string util_chmod = "SITE chmod 666 \"" + rig.ctx->snapshot().work_path + "/" +
                                 test::kUtility1 + "\"";
  const auto lines = ftp.command_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), util_chmod), lines.end());
  // The encoded test file and the setup script are in the work folder and listed for removal.
  const std::string wp = rig.ctx->snapshot().work_path;
  EXPECT_TRUE(fs::is_regular_file(fs::path(ftp.root()) / wp / test::kSetup));
  EXPECT_TRUE(rig.ctx->created_files.contains(wp + "/" + test::kSetup));
  EXPECT_TRUE(rig.ctx->created_files.contains(wp + "/" + test::kEncoded));
}

// The front end keeps reading the context while the account check and the probes run: no
// worker writes it (under the thread sanitizer a write would be a reported race), and what the
// tasks found is there once their ended report is applied.
TEST(ServerProbes, ChecksLeaveTheContextToTheFrontEnd) {
  tvtest::FtpServer ftp;
  CheckRig rig("front_reads");
  tvtest::PhpServer web(ftp.root());
  rig.remote("localhost", ftp.port(), "");
  // Joins fields that the two checks fill into one string, so a single comparison notices a change
  // in any of them.
  auto seen = [&] {
    const InstallContext& ctx = *rig.ctx;
    const ServerCaps& c = ctx.caps;
    return std::to_string(c.mkdir_ok) + std::to_string(c.upload_ok) + std::to_string(c.chmod_works) +
           std::to_string(c.can_write) + c.php_version + c.operating_system + ctx.settings().http_url +
           std::to_string(ctx.clash()) + std::to_string(rig.ctx->check_flags().work_folders_created);
  };
  // Takes the state before the start and compares it on every poll until no task is running. The
  // findings are applied only after that, so a difference seen during the loop can only come from
  // a worker writing the context.
  auto run_reading = [&](EngineTask task) {
    const std::string before = seen();
    if (!rig.ctx->tasks().start_check(task, rig.check)) return false;
    int reads = 0;
    bool unchanged = true;
    const bool ended = test::wait_until([&] {
      ++reads;
      // Stays false after the first difference, even if a later read matches again.
      unchanged = unchanged && seen() == before;
      return rig.ctx->tasks().running_tasks() == 0;
    }, 60);
    EXPECT_TRUE(unchanged) << before << " became " << seen();
    // With a single read the task might have been over already, and nothing would have been read
    // beside it.
    EXPECT_GT(reads, 1);
    rig.engine.apply_to(*rig.ctx);
    return ended;
  };

  ASSERT_TRUE(run_reading(EngineTask::check_account));
  ASSERT_TRUE(rig.check.has("prepared"));
  EXPECT_TRUE(rig.ctx->caps.mkdir_ok && rig.ctx->caps.upload_ok && rig.ctx->caps.chmod_works);
  EXPECT_TRUE(rig.ctx->check_flags().work_folders_created);
  EXPECT_FALSE(rig.ctx->clash());

  rig.ctx->set_http_url(web.url());
  ASSERT_TRUE(run_reading(EngineTask::check_web_server));
  EXPECT_EQ(rig.engine.calls().back(), "done 7 ");
  EXPECT_STREQ(rig.ctx->caps.operating_system, "Linux");
  // The version reply is not set in this test, so only the major version is checked.
  EXPECT_EQ(std::string(rig.ctx->caps.php_version).substr(0, 2), "8.");
  EXPECT_TRUE(rig.ctx->caps.upload_ok && rig.ctx->caps.chmod_works);  // the account's are kept
}

// No reply is set in rig.values, so the fixture's own answers are parsed. The remote run reports
// 23 status numbers; the two probes skipped here leave 21.
TEST(ServerProbes, BuiltInRepliesOfTheFixtureAreReadable) {
  LocalWeb w("builtin");
  ASSERT_TRUE(w.prepare());
  ASSERT_TRUE(w.rig.run(EngineTask::check_web_server));
  const ServerCaps& c = w.rig.ctx->caps;
  // Local: no chmod test, so no can-append probe; no loader, so no loaders-loaded probe.
  EXPECT_EQ(statuses(w.rig.engine).size(), 21u);
  EXPECT_FALSE(c.loader_present);
  EXPECT_STREQ(c.operating_system, "Linux");
  EXPECT_EQ(std::string(c.php_version).substr(0, 2), "8.");
  EXPECT_TRUE(c.can_write);
  EXPECT_TRUE(w.rig.logged("Loaders not present: response: \n\n"));
  EXPECT_TRUE(w.rig.logged("Server caps id 32 : 0\n"));
  // Id 24 must have no line at all, whereas id 32 above is logged with the value 0.
  EXPECT_FALSE(w.rig.logged("Server caps id 24"));
}

// The folder half, 493, is valid, yet the zero in the file half leaves the file permission empty.
// Its log line is still written, with nothing after the colon.
TEST(ServerProbes, TestmodeNeedsTwoNonZeroModes) {
  LocalWeb w("testmode");
  ASSERT_TRUE(w.prepare());
  w.rig.values.set("testmode", "0:493");
  ASSERT_TRUE(w.rig.run(EngineTask::check_web_server));
  EXPECT_STREQ(w.rig.ctx->caps.uploaded_file_permission, "");
  EXPECT_TRUE(w.rig.logged("Uploaded file permission: \n"));
}

TEST(ServerProbes, MissingSetupScriptStopsAfterTheLoaderCheck) {
  LocalWeb w("missing");
  ASSERT_TRUE(w.prepare());
  w.rig.values.set("setup.missing", "");
  ASSERT_TRUE(w.rig.run(EngineTask::check_web_server));
  // The full run goes on with 48 after 20. Stopping here is no error: the task still ends with
  // "done 7".
  EXPECT_EQ(statuses(w.rig.engine), (std::vector<int>{16, 17, 18, 19, 20}));
  EXPECT_EQ(w.rig.engine.calls().back(), "done 7 ");
  EXPECT_TRUE(w.rig.logged("PHP setup script not found on the remote server.\n" +
                           w.web.url() + "shop/" + w.rig.ctx->work_folder_name() + "/" + test::kSetup));
  std::vector<std::string> setup_requests;
  for (const auto& r : w.rig.values.requests())
    if (r.rfind("setup ", 0) == 0) setup_requests.push_back(r);
  // The first command already finds the script missing, and no other command is sent to it.
  EXPECT_EQ(setup_requests, (std::vector<std::string>{"setup cmd=uname"}));
}

TEST(ServerProbes, OversizedRepliesAreCutToTheirFields) {
  LocalWeb w("oversized");
  ASSERT_TRUE(w.prepare());
  // 5007 characters without a space, so the first word is as long as the reply and overfills
  // operating_system as well as uname.
  w.rig.values.set("uname", "Windows" + std::string(5000, 'u'));
  w.rig.values.set("uname-m", std::string(300, 'm'));
  w.rig.values.set("extensions-dir", std::string(700, 'e'));
  w.rig.values.set("php-version", "7.4." + std::string(900, '9'));
  ASSERT_TRUE(w.rig.run(EngineTask::check_web_server));
  const ServerCaps& c = w.rig.ctx->caps;
  // strnlen returns the full size when no terminator is found, so size - 1 proves that the field
  // is both filled and terminated.
  EXPECT_EQ(strnlen(c.uname, sizeof c.uname), sizeof c.uname - 1);
  EXPECT_EQ(strnlen(c.operating_system, sizeof c.operating_system), sizeof c.operating_system - 1);
  EXPECT_EQ(std::string(c.machine), std::string(9, 'm'));
  EXPECT_EQ(strnlen(c.extension_folder, sizeof c.extension_folder), 255u);
  EXPECT_EQ(strnlen(c.php_version, sizeof c.php_version), sizeof c.php_version - 1);
  // Major and minor survive the 900-digit release part: 7 * 100 + 4 = 704. The release number
  // itself is not checked.
  EXPECT_EQ(c.php_major * 100 + c.php_minor, 704);
}


// "delete-files" removes the named files of the work folder's tmp folder, and only those.
TEST(HelperScripts, DeleteFilesReallyDeletes) {
  LocalWeb w("delete");
  ASSERT_TRUE(w.prepare());
  ASSERT_TRUE(w.rig.run(EngineTask::check_web_server));  // puts the setup script in place
  const SettingsSnapshot s = w.rig.ctx->snapshot();
  const fs::path tmp = fs::path(w.root.path()) / s.work_path / "tmp";
  // The space in the name means delete_files_url has to encode it for the file to be found.
  test::put_file(tmp / "loader host.tmp", "x");
  test::put_file(tmp / "keep.tmp", "x");
  // The work folder lies in "shop", so from tmp the three "../" of the request lead through the
  // work folder and "shop" to the root, exactly to this file. If it survives, the name was refused
  // and not merely wrong.
  test::put_file(fs::path(w.root.path()) / "outside.tmp", "x");
  CFTPClient client;
  std::string reply;
  // A result of 0 speaks for the request, not for the deletion, so the files themselves are
  // checked afterwards.
  ASSERT_EQ(client.Get(delete_files_url(s, {"loader host.tmp", "../../../outside.tmp"}), reply, true).number(), 0);
  EXPECT_FALSE(fs::exists(tmp / "loader host.tmp")) << reply;
  EXPECT_TRUE(fs::exists(tmp / "keep.tmp"));
  EXPECT_TRUE(fs::exists(fs::path(w.root.path()) / "outside.tmp"));
}

}  // namespace
}  // namespace tv
