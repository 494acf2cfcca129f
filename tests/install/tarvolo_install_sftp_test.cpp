// tarvolo-install over SFTP, end to end, against Debian's OpenSSH server on loopback whose
// session folder a PHP server serves: the whole installation with a password and with a key,
// the host key refusals that end a run before any password is sent, and the key refusals.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "install_rig.h"
#include "platform/record_store.h"
#include "support/sshd_server.h"

namespace tvtest {
namespace {

class TarvoloInstallSftp : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = SshdServer::unavailable_reason();
    if (!why.empty()) GTEST_SKIP() << why;
    server = std::make_unique<SshdServer>();
    const std::string www = server->root() + "/www";
    fs::create_directories(www);
    const passwd* user = ::getpwnam(server->user().c_str());
    ASSERT_EQ(::chown(www.c_str(), user->pw_uid, user->pw_gid), 0);
    web = std::make_unique<PhpServer>(server->root());
  }

  using Env = std::vector<std::pair<std::string, std::string>>;
  // The run's environment: the state and record folders, and `secrets`.
  Env env(const Env& secrets) const {
    Env e{{"XDG_STATE_HOME", state.path()},
          {"TARVOLO_RECORD_USER_DIR", records.path()},
          {"TARVOLO_RECORD_MACHINE_DIR", records.file("machine")}};
    e.insert(e.end(), secrets.begin(), secrets.end());
    return e;
  }
  Env env() const { return env({{"TARVOLO_FTP_PASSWORD", server->password()}}); }
  RunResult install(const Package& pkg, const std::vector<std::string>& more) {
    return install(pkg, more, {{"TARVOLO_FTP_PASSWORD", server->password()}});
  }
  RunResult install(const Package& pkg, const std::vector<std::string>& more, const Env& secrets) {
    Installer run(install_args(pkg, more), env(secrets));
    return run.finish();
  }
  std::vector<std::string> install_args(const Package& pkg, const std::vector<std::string>& more) {
    std::vector<std::string> args{pkg.installer(), "--protocol", "sftp", "--ftp-host", "127.0.0.1",
                                  "--ftp-port", std::to_string(port ? port : server->port()), "--ftp-user",
                                  server->user(), "--ftp-dir", "www", "--http-url", web->url("www/"),
                                  "--log-dir", logs.path(), "--yes"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  int port = 0;  // where the runs connect, when not to the server itself
  // Every file the runs left behind: logs, records, state.
  std::string everything_written() const {
    std::string all;
    for (const TempDir* d : {&logs, &records, &state}) all += read_logs(d->path());
    return all;
  }
  // Waits for the upload to be under way (the first files arrived), then holds every session
  // of the user still, so that what the test does next surely finds it mid-way; the sessions
  // go on (or, killed, end) when the test is done.
  void hold_upload_midway(const std::string& www, size_t files) {
    ASSERT_TRUE(wait_until([&] { return regular_files_below(www).size() >= 3; }, std::chrono::seconds(60)))
        << server->log_text();
    sessions_held = true;
    ASSERT_EQ(std::system(("pkill -STOP -u " + server->user()).c_str()), 0);
    ASSERT_LT(regular_files_below(www).size(), files);
  }
  void sessions(const char* signal) { std::system(("pkill -" + std::string(signal) + " -u " + server->user()).c_str()); }
  void TearDown() override {
    if (sessions_held) sessions("CONT");
  }
  bool sessions_held = false;

  int password_attempts() const {
    const std::string log = server->log_text();
    int n = 0;
    for (size_t at = 0; (at = log.find(" password for ", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  std::string saved(const std::string& name) {
    tv::RecordStore store("Veltrax", {"Tarvolo", "77", "Shop"}, {records.path(), records.file("machine")});
    const auto keys = store.sub_keys();
    if (keys.size() != 1) return "(" + std::to_string(keys.size()) + " records)";
    store.set_path({keys[0]});
    return store.read_text(name, "");
  }

  TempDir records{"tarvolo-sftp-records"};
  TempDir logs{"tarvolo-sftp-logs"};
  TempDir state{"tarvolo-sftp-state"};
  std::unique_ptr<SshdServer> server;
  std::unique_ptr<PhpServer> web;
};

// Where PHP runs as the SFTP account, the package asking for it goes up as one archive that our
// script unpacks: the same tree, and nothing of the script left.
TEST_F(TarvoloInstallSftp, OneArchiveUnpackedByPhpRunningAsTheAccount) {
  // The package's helper scripts run the source tree's tests/fixtures/php, which the account
  // cannot read in a checkout below a folder only root may enter.
  ChildProcess reach({"/usr/sbin/runuser", "-u", server->user(), "--", "/usr/bin/test", "-r",
                      fixture_path("php/helper.php")});
  if (reach.wait(std::chrono::seconds(30)) != 0)
    GTEST_SKIP() << server->user() << " cannot read " << fixture_path("php/helper.php");
  PhpServerOptions as_account;
  as_account.user = server->user();
  web = std::make_unique<PhpServer>(server->root(), as_account);
  Package pkg(30, 3000, false, false, {}, R"(, "upload_as_archive": true)");
  const RunResult r = install(pkg, {"--trust-host-key", server->fingerprint()});
  ASSERT_EQ(r.status, 0) << r.out << r.err << server->log_text();
  const std::string log = read_logs(logs.path());
  EXPECT_NE(log.find("Upload as one archive: the package asks for it"), std::string::npos) << log;
  EXPECT_NE(log.find("The package was unpacked on the server.\n"), std::string::npos) << log;
  expect_installed(pkg, server->root() + "/www");
  for (const std::string& f : regular_files_below(server->root()))
    EXPECT_EQ(fs::path(f).filename().string().rfind("tarvolo-", 0), std::string::npos) << f;
}

TEST_F(TarvoloInstallSftp, WholeInstallation) {
  Package pkg(6, 40000, false);
  const RunResult r = install(pkg, {"--trust-host-key", server->fingerprint()});
  ASSERT_EQ(r.status, 0) << r.out << r.err << server->log_text();
  expect_installed(pkg, server->root() + "/www");
  EXPECT_NE(r.out.find("POST-INSTALL-RAN"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sftp://127.0.0.1:" + std::to_string(server->port()) + "/www/app/"), std::string::npos)
      << r.out;
  EXPECT_TRUE(work_folders(server->root() + "/www/app").empty());
  EXPECT_EQ(saved("protocol"), "sftp");
  EXPECT_NE(read_logs(logs.path()).find("Protocol: sftp"), std::string::npos);
  EXPECT_EQ(read_logs(logs.path()).find(server->password()), std::string::npos);
}

// The configuration files over SFTP: listed, one saved and read back, with the protocol taken
// from the installation's record (no --protocol).
TEST_F(TarvoloInstallSftp, ConfigurationFilesFromTheRecord) {
  const std::string shipped = "<?php $db = '';\n";
  Package pkg(1, 100, false, false, {{"app/config.php", shipped}},
              R"(, "config_files": [{"path": "config.php", "source": "app/config.php", "mode": "640"}])");
  ASSERT_EQ(install(pkg, {"--trust-host-key", server->fingerprint()}).status, 0);
  const std::vector<std::string> target{pkg.installer(), "--ftp-host", "127.0.0.1", "--ftp-port",
                                        std::to_string(server->port()), "--ftp-user", server->user(),
                                        "--ftp-dir", "www", "--trust-host-key", server->fingerprint(),
                                        "--log-dir", logs.path(), "--no", "--configure"};
  const std::vector<std::pair<std::string, std::string>> env{
      {"TARVOLO_FTP_PASSWORD", server->password()}, {"XDG_STATE_HOME", state.path()},
      {"TARVOLO_RECORD_USER_DIR", records.path()}, {"TARVOLO_RECORD_MACHINE_DIR", records.file("machine")}};
  const std::vector<std::string> installed = regular_files_below(server->root() + "/www/app");
  RunResult r = Installer(target, env).finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "config.php\tunconfigured\n");

  const std::string edited = "<?php $db = 'db.example.com';\n";
  TempDir inputs("tarvolo-sftp-inputs");
  inputs.write("config.php", edited);
  auto args = target;
  args.insert(args.end(), {"--set-config", "config.php=" + inputs.file("config.php"), "--get-config", "config.php"});
  r = Installer(args, env).finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.out == edited) << r.out;
  EXPECT_TRUE(TempDir::read_file(server->root() + "/www/app/config.php") == edited);
  // Saved whole under a name of its own, then put in the file's place: nothing else is left.
  EXPECT_EQ(regular_files_below(server->root() + "/www/app"), installed);
  EXPECT_EQ(read_logs(logs.path()).find("writing the file in place"), std::string::npos);
}

// A key behind a passphrase and no password: the installation, the key file kept in the record,
// then the configuration files through that record with nothing but the passphrase. The
// passphrase is in no file any run wrote.
TEST_F(TarvoloInstallSftp, InstallationAndConfigurationWithAKey) {
  Package pkg(6, 40000, false, false, {{"app/config.php", "<?php $db = '';\n"}},
              R"(, "config_files": [{"path": "config.php", "source": "app/config.php", "mode": "640"}])");
  const Env passphrase{{"TARVOLO_SSH_KEY_PASSPHRASE", server->key_passphrase()}};
  const RunResult r = install(pkg, {"--trust-host-key", server->fingerprint(), "--ssh-key",
                                    server->protected_key_file()}, passphrase);
  ASSERT_EQ(r.status, 0) << r.out << r.err << server->log_text();
  expect_installed(pkg, server->root() + "/www");
  EXPECT_TRUE(work_folders(server->root() + "/www/app").empty());
  EXPECT_EQ(saved("ssh_key_file"), server->protected_key_file());
  EXPECT_EQ(password_attempts(), 0) << server->log_text();

  const RunResult c = Installer({pkg.installer(), "--ftp-host", "127.0.0.1", "--ftp-port",
                                 std::to_string(server->port()), "--ftp-user", server->user(), "--ftp-dir",
                                 "www", "--trust-host-key", server->fingerprint(), "--log-dir", logs.path(),
                                 "--no", "--configure"},
                                env(passphrase)).finish();
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  EXPECT_EQ(c.out, "config.php\tunconfigured\n");
  EXPECT_EQ(password_attempts(), 0) << server->log_text();

  const std::string written = everything_written();
  EXPECT_NE(written.find("Login: SSH key " + server->protected_key_file()), std::string::npos);
  EXPECT_EQ(written.find(server->key_passphrase()), std::string::npos);
  EXPECT_EQ((r.out + r.err + c.out + c.err).find(server->key_passphrase()), std::string::npos);
}

// Keys that cannot log in, and a key with FTP: a failed run that says why, nothing made on the
// server, no password tried, and the passphrase in no output or file.
TEST_F(TarvoloInstallSftp, KeyFailures) {
  Package pkg(1, 100, false);
  TempDir inputs("tarvolo-sftp-inputs");
  const std::string not_a_key = inputs.write("notes.txt", "not a key\n");
  const std::string passphrase = server->key_passphrase();
  const struct {
    const char* name;
    std::string key;
    std::string passphrase;
    std::vector<std::string> more;
    const char* says;
  } cases[] = {
      {"wrong passphrase", server->protected_key_file(), "not-" + passphrase, {}, "passphrase is wrong"},
      {"no passphrase", server->protected_key_file(), "", {}, "passphrase is wrong"},
      {"missing file", server->root() + "/no-such-key", passphrase, {}, "cannot be read"},
      {"a folder", server->root(), passphrase, {}, "cannot be read"},
      {"not a key", not_a_key, passphrase, {}, "holds no private key"},
      {"not accepted", server->foreign_key_file(), passphrase, {}, "did not accept"},
      {"with ftp", server->key_file(), "", {"--protocol", "ftp"}, "--protocol sftp"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--trust-host-key", server->fingerprint(), "--ssh-key", c.key};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Env secrets = c.passphrase.empty() ? Env{} : Env{{"TARVOLO_SSH_KEY_PASSPHRASE", c.passphrase}};
    const RunResult r = install(pkg, args, secrets);
    EXPECT_NE(r.status, 0) << c.name << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find(c.says), std::string::npos) << c.name << all;
    EXPECT_EQ(all.find(passphrase), std::string::npos) << c.name << all;
    EXPECT_TRUE(fs::is_empty(server->root() + "/www")) << c.name;
  }
  EXPECT_EQ(password_attempts(), 0) << server->log_text();
  EXPECT_EQ(everything_written().find(passphrase), std::string::npos);
}

// An unknown key without --trust-host-key, and a key other than the one given: status 4, the
// fingerprint to compare, nothing made on the server and no password sent.
TEST_F(TarvoloInstallSftp, UntrustedKeysEndTheRunBeforeTheLogin) {
  Package pkg(1, 100, false);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"unknown", {}, "--trust-host-key " },
      {"changed", {"--trust-host-key", "SHA256:" + std::string(43, 'A')}, "host key has changed"},
  };
  for (const auto& c : cases) {
    const RunResult r = install(pkg, c.args);
    EXPECT_EQ(r.status, 4) << c.name << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find(c.says), std::string::npos) << c.name << all;
    EXPECT_NE(all.find(server->fingerprint()), std::string::npos) << c.name << all;
    EXPECT_TRUE(fs::is_empty(server->root() + "/www")) << c.name;
  }
  EXPECT_EQ(password_attempts(), 0) << server->log_text();
}

// Ctrl-C during the upload: the transfers are cut off and everything the run made is removed
// over new SFTP connections. The user's sessions are held still while the signal goes, so the
// upload is surely under way when it comes.
TEST_F(TarvoloInstallSftp, CtrlCRollsBackEverything) {
  Package pkg(300, 2000, false);
  const std::string www = server->root() + "/www";
  Installer run(install_args(pkg, {"--trust-host-key", server->fingerprint()}), env());
  ASSERT_NO_FATAL_FAILURE(hold_upload_midway(www, 300));
  run.signal(SIGINT);
  ASSERT_TRUE(run.wait_for_output("Cancelled: removing the partial installation"));
  sessions("CONT");
  const RunResult r = run.finish();
  EXPECT_EQ(r.status, 130) << r.out << r.err;
  EXPECT_NE(r.err.find("Installation cancelled."), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(www)) << r.out << r.err;
}

// The server drops every session in the middle of the upload (as a host's watchdog might):
// the run goes on over new connections and completes.
TEST_F(TarvoloInstallSftp, DroppedSessionsAreReopened) {
  Package pkg(300, 2000, false);
  const std::string www = server->root() + "/www";
  Installer run(install_args(pkg, {"--trust-host-key", server->fingerprint()}), env());
  ASSERT_NO_FATAL_FAILURE(hold_upload_midway(www, 300));
  sessions("KILL");
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err << read_logs(logs.path());
  expect_installed(pkg, www);
  EXPECT_TRUE(work_folders(www + "/app").empty());
}

// A host that admits three connections at once and resets any more (a firewall's limit per
// address): the upload goes on with fewer connections, as over FTP.
TEST_F(TarvoloInstallSftp, RefusedConnectionsFallBackToFewer) {
  TempDir relay_dir("tarvolo-connlimit");
  ChildProcess::Options o;
  o.capture_stdout = true;
  ChildProcess relay({"/usr/bin/python3", fixture_path("connlimit.py"), "--target-port",
                      std::to_string(server->port()), "--max", "3", "--log", relay_dir.file("refused.log")},
                     o);
  std::string line;
  ASSERT_TRUE(relay.read_line(line, std::chrono::seconds(20)) && line.rfind("PORT ", 0) == 0) << line;
  port = std::stoi(line.substr(5));
  Package pkg(12, 5000, false);
  const RunResult r = install(pkg, {"--trust-host-key", server->fingerprint()});
  ASSERT_EQ(r.status, 0) << r.out << r.err << read_logs(logs.path());
  expect_installed(pkg, server->root() + "/www");
  EXPECT_FALSE(relay_dir.read("refused.log").empty());
  const std::string log = read_logs(logs.path());
  EXPECT_NE(log.find("Too many FTP connections (5)... silently dropping to 2 connections"), std::string::npos)
      << log;
  EXPECT_TRUE(work_folders(server->root() + "/www/app").empty());
}

// A run killed during the upload is completed by the next one, which finds what the first
// made on the server.
TEST_F(TarvoloInstallSftp, KilledRunIsCompletedByASecondRun) {
  Package pkg(300, 2000, false);
  const std::string www = server->root() + "/www";
  {
    Installer first(install_args(pkg, {"--trust-host-key", server->fingerprint()}), env());
    ASSERT_NO_FATAL_FAILURE(hold_upload_midway(www, 300));
    first.signal(SIGKILL);
    first.finish(std::chrono::seconds(10));
    sessions("KILL");  // the sessions the killed run left
  }
  const RunResult r = install(pkg, {"--trust-host-key", server->fingerprint()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("already exists on the server"), std::string::npos) << r.out;
  expect_installed(pkg, www);
}

}  // namespace
}  // namespace tvtest
