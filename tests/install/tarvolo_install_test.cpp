// tarvolo-install end to end: into a local folder, and onto a loopback FTP server whose root a
// PHP server serves, with the vendor's download host played by another PHP server.
#include <gtest/gtest.h>

#include "install_rig.h"
#include "platform/record_store.h"
#include "support/vsftpd_server.h"

namespace tvtest {
namespace {

// An FTP server with an empty "www" folder, served by a PHP server.
struct RemoteTarget {
  explicit RemoteTarget(std::vector<std::string> switches = {}) : ftp(std::move(switches)) {
    fs::create_directories(ftp.root() + "/www");
  }
  FtpServer ftp;
  PhpServer web{ftp.root()};
};

class TarvoloInstall : public ::testing::Test {
 protected:
  TempDir records{"tarvolo-install-records"};
  TempDir logs{"tarvolo-install-logs"};
  TempDir state{"tarvolo-install-state"};

  std::vector<std::pair<std::string, std::string>> env(const std::string& ftp_password = "secret") {
    return {{"TARVOLO_FTP_PASSWORD", ftp_password},
            {"XDG_STATE_HOME", state.path()},
            {"TARVOLO_RECORD_USER_DIR", records.path()},
            {"TARVOLO_RECORD_MACHINE_DIR", records.file("machine")},
            {"TARVOLO_DOWNLOAD_HOST_PRIMARY", loader_host().host()},
            {"TARVOLO_DOWNLOAD_HOST_SECONDARY", loader_host().host()}};
  }
  static LoaderHost& loader_host() {
    static LoaderHost host;
    return host;
  }
  std::vector<std::string> remote_args(const Package& pkg, const RemoteTarget& t) {
    const FtpServer& ftp = t.ftp;
    const PhpServer& web = t.web;
    return {pkg.installer(), "--ftp-host", "127.0.0.1", "--ftp-port", std::to_string(ftp.port()),
            "--ftp-user", ftp.user(), "--ftp-dir", "www", "--http-url", web.url("www/"),
            "--log-dir", logs.path(), "--yes"};
  }
  // The saved steps of the one installation of the package.
  std::map<std::string, bool> saved_steps() {
    tv::RecordRoots roots{records.path(), records.file("machine")};
    tv::RecordStore store("Veltrax", {"Tarvolo", "77", "Shop"}, roots);
    std::map<std::string, bool> out;
    const auto keys = store.sub_keys();
    if (keys.size() != 1) return out;
    store.set_path({keys[0]});
    for (const char* s : {"package_uploaded", "product_verified", "post_install_script",
                          "product_configured"})
      out[s] = store.read_bool(std::string("step: ") + s, false);
    out["remote"] = store.read_text("install_type", "") == "remote";
    return out;
  }
  void expect_archive_way_gives_the_same_tree(bool zip);
};

// How a test damages the package-files section of an installer in place.
struct Damage {
  enum Kind { flip8, zero2, cut } kind;
  double fraction;  // where in the section, when `at` is not given
  long at = 0;      // a byte offset into the section; negative counts from its end
  bool by_offset = false;
};
Damage at_fraction(Damage::Kind kind, double fraction) { return {kind, fraction}; }
Damage at_byte(Damage::Kind kind, long at) { return {kind, 0, at, true}; }

// flip8: 8 bytes flipped; zero2: two bytes zeroed; cut: the section ends there (the locale
// section and the trailer move up).
void damage_files_section(const std::string& path, const Damage& d) {
  std::string bytes = TempDir::read_file(path);
  const size_t n = bytes.size();
  auto get = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return v;
  };
  const uint32_t files = get(n - 8), locale = get(n - 4);
  const size_t at = !d.by_offset ? files + size_t((locale - files) * d.fraction)
                    : d.at >= 0  ? files + size_t(d.at)
                                 : locale - size_t(-d.at);
  switch (d.kind) {
    case Damage::cut:
      bytes.erase(at, locale - at);
      for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + k] = char(uint32_t(at) >> (8 * k));
      break;
    case Damage::flip8:
      for (size_t k = 0; k < 8; ++k) bytes[at + k] = char(bytes[at + k] ^ 0x5A);
      break;
    case Damage::zero2:
      bytes[at] = bytes[at + 1] = 0;
      break;
  }
  TempDir::write_file(path, bytes);
}

// Package files stored so far (the helper scripts are stored too, under other names).
int package_stors(const FtpServer& ftp) {
  int n = 0;
  for (const auto& line : ftp.command_lines()) {
    // Named from inside its folder or by its whole path: the file name starts with "f".
    if (line.rfind("STOR ", 0) != 0) continue;
    n += line.compare(line.find_last_of(" /") + 1, 1, "f") == 0;
  }
  return n;
}

TEST_F(TarvoloInstall, LocalFolder) {
  Package pkg(6, 30000, false);
  TempDir target("tarvolo-install-local");
  const std::string dir = target.file("www");  // missing: created after the question
  Installer run({pkg.installer(), "--local", dir, "--log-dir", logs.path(), "--yes"}, env());
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_installed(pkg, dir);
  EXPECT_TRUE(work_folders(dir + "/app").empty());
  EXPECT_NE(r.out.find("Installed Shop into " + dir + "/app/"), std::string::npos) << r.out;
  const auto steps = saved_steps();
  EXPECT_TRUE(steps.at("package_uploaded"));
  EXPECT_FALSE(steps.at("remote"));
}

// What the program writes for itself goes to the user's state folder: the log (0600) stays,
// the run's private folder does not. --log-dir moves only the log.
TEST_F(TarvoloInstall, LogAndProgramFilesStayInTheUsersStateFolder) {
  Package pkg(2, 3000, false);
  const std::string own = state.file("tarvolo");
  auto listing = [](const std::string& folder) {
    std::map<std::string, fs::perms> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
      out[e.path().filename().string()] = e.symlink_status().permissions() & fs::perms::all;
    return out;
  };
  const fs::perms user_rw = fs::perms::owner_read | fs::perms::owner_write;
  for (bool log_dir_given : {false, true}) {
    TempDir target("tarvolo-install-local");
    std::vector<std::string> args{pkg.installer(), "--local", target.file("www"), "--yes"};
    if (log_dir_given) args.insert(args.end(), {"--log-dir", logs.path()});
    const std::map<std::string, fs::perms> before = listing(own);
    Installer run(args, env());
    const RunResult r = run.finish();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Only a new log, and only where it belongs; no folder of the run is left.
    std::map<std::string, fs::perms> added = listing(log_dir_given ? logs.path() : own);
    if (!log_dir_given)
      for (const auto& [name, perms] : before) added.erase(name);
    ASSERT_EQ(added.size(), 1u) << (log_dir_given ? "--log-dir" : "state folder");
    EXPECT_EQ(added.begin()->first.rfind("VeltraxInstallerLog_", 0), 0u) << added.begin()->first;
    EXPECT_EQ(added.begin()->second, user_rw);
    EXPECT_NE(r.out.find(added.begin()->first), std::string::npos) << r.out;
    EXPECT_EQ(listing(own).size(), before.size() + (log_dir_given ? 0 : 1));
  }
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(TarvoloInstall, FreshRemoteInstall) {
  Package pkg;
  RemoteTarget t;
  FtpServer& ftp = t.ftp;
  Installer run(remote_args(pkg, t), env());
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string app = ftp.root() + "/www/app";
  expect_installed(pkg, ftp.root() + "/www");
  // The loader came from the download host and answers on the web server.
  EXPECT_TRUE(fs::exists(app + "/veltrax/veltrax-encoded-file.php")) << r.out;
  EXPECT_NE(r.out.find("POST-INSTALL-RAN"), std::string::npos) << r.out;
  EXPECT_TRUE(work_folders(app).empty());
  EXPECT_NE(r.out.find("Web address: " + t.web.url("www/app/")), std::string::npos) << r.out;
  const auto steps = saved_steps();
  EXPECT_TRUE(steps.at("remote"));
  EXPECT_TRUE(steps.at("package_uploaded"));
  EXPECT_TRUE(steps.at("product_verified"));
  EXPECT_TRUE(steps.at("post_install_script"));
  EXPECT_FALSE(steps.at("product_configured"));
}

// Every file and folder below `dir` with its mode and, for files, its bytes.
std::map<std::string, std::string> tree_with_modes(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    const auto mode = std::to_string(static_cast<unsigned>(e.status().permissions()));
    out[rel] = e.is_directory() ? "folder " + mode : mode + " " + TempDir::read_file(e.path().string());
  }
  return out;
}

// The package asks to go up as one archive: our script unpacks it on the server, and the tree
// is the one the file-by-file upload makes, modes included; nothing of the script stays.
// The package's files as one archive (tar.gz or ZIP) unpacked by our script, against the same
// package uploaded file by file.
void TarvoloInstall::expect_archive_way_gives_the_same_tree(bool zip) {
  Package pkg(30, 3000, false, zip, {{"app/data/cache.txt", ""}},
              R"(, "upload_as_archive": true, "modes": {"app/data/": "777", "app/lib/f1.bin": "600"})");
  RemoteTarget fast, slow;
  const RunResult a = Installer(remote_args(pkg, fast), env()).finish();
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  const std::string log = read_logs(logs.path());
  EXPECT_NE(log.find("Upload as one archive: the package asks for it"), std::string::npos) << log;
  EXPECT_NE(log.find("The package was unpacked on the server.\n"), std::string::npos) << log;
  EXPECT_EQ(package_stors(fast.ftp), 0);
  EXPECT_NE(a.out.find("Unpacking on the server"), std::string::npos) << a.out;

  std::vector<std::string> args = remote_args(pkg, slow);
  args.insert(args.end(), {"--upload-mode", "files"});
  const RunResult b = Installer(args, env()).finish();
  ASSERT_EQ(b.status, 0) << b.out << b.err;
  EXPECT_EQ(package_stors(slow.ftp), 30);
  EXPECT_NE(read_logs(logs.path()).find("Upload file by file: the upload mode is \"files\""), std::string::npos);

  expect_installed(pkg, fast.ftp.root() + "/www");
  // Compared entry by entry, so that a difference names its file and not the whole tree.
  const auto ours = tree_with_modes(fast.ftp.root() + "/www"), theirs = tree_with_modes(slow.ftp.root() + "/www");
  for (const auto& [path, entry] : ours) {
    const auto other = theirs.find(path);
    if (other == theirs.end()) {
      ADD_FAILURE() << path << " only in the archive way's tree";
    } else if (other->second != entry) {
      ADD_FAILURE() << path << ": mode or data differ; " << entry.substr(0, 10) << " / "
                    << other->second.substr(0, 10);
    }
  }
  for (const auto& [path, entry] : theirs)
    if (!ours.count(path)) ADD_FAILURE() << path << " only in the file-by-file tree";
  for (const std::string& f : regular_files_below(fast.ftp.root()))
    EXPECT_EQ(fs::path(f).filename().string().rfind("tarvolo-", 0), std::string::npos) << f;
}

TEST_F(TarvoloInstall, OneArchiveUnpackedOnTheServerGivesTheTreeOfTheFileByFileUpload) {
  expect_archive_way_gives_the_same_tree(false);
}

TEST_F(TarvoloInstall, OneZipArchiveUnpackedOnTheServerGivesTheTreeOfTheFileByFileUpload) {
  expect_archive_way_gives_the_same_tree(true);
}

// A stock FTP server nobody here wrote, answering at loopback speed: the whole installation,
// every file byte-identical, nothing of the run left behind.
TEST_F(TarvoloInstall, WholeInstallationOntoVsftpd) {
  const std::string why = VsftpdServer::unavailable_reason();
  if (!why.empty()) GTEST_SKIP() << why;
  std::map<std::string, std::string> small;
  std::mt19937 rng(5);
  for (int i = 0; i < 60; ++i) {
    std::string data(200 + i * 37, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    small["app/d" + std::to_string(i % 6) + "/s" + std::to_string(i) + ".php"] = data;
  }
  Package pkg(4, 300000, false, false, small);
  VsftpdServer ftp;
  PhpServer web(ftp.root());
  Installer run({pkg.installer(), "--ftp-host", "127.0.0.1", "--ftp-port", std::to_string(ftp.port()),
                 "--ftp-user", ftp.user(), "--ftp-dir", "www", "--http-url", web.url("www/"),
                 "--log-dir", logs.path(), "--yes"},
                env(ftp.password()));
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err << ftp.log_text();
  expect_installed(pkg, ftp.root() + "/www");
  EXPECT_NE(r.out.find("POST-INSTALL-RAN"), std::string::npos) << r.out;
  EXPECT_TRUE(work_folders(ftp.root() + "/www/app").empty());
  EXPECT_TRUE(saved_steps().at("package_uploaded"));
}

// The web server cannot fetch the loader itself and says so quietly: the chain starts the
// loader check again at once, on that report, and the new task must already know to take the
// route through this computer.
TEST_F(TarvoloInstall, LoaderFallsBackToTheClientRouteAtOnce) {
  Package pkg;
  pkg.values.set("setup.transfer-loader", "INSTALLER-FAIL: OPEN-URL-READ");
  RemoteTarget t;
  Installer run(remote_args(pkg, t), env());
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(t.ftp.root() + "/www/app/veltrax/veltrax-encoded-file.php")) << r.out;
  const std::string log = read_logs(logs.path());
  const size_t server = log.find("[server --> server]");
  const size_t client = log.find("[server --> client --> server]");
  ASSERT_NE(server, std::string::npos) << log;
  ASSERT_NE(client, std::string::npos) << log;
  EXPECT_LT(server, client);
  EXPECT_TRUE(saved_steps().at("product_verified"));
}

TEST_F(TarvoloInstall, RefusedConnectionsFallBackToFewer) {
  Package pkg(12, 5000, false);
  RemoteTarget t(std::vector<std::string>{"--max-cons", "3"});
  FtpServer& ftp = t.ftp;
  Installer run(remote_args(pkg, t), env());
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_installed(pkg, ftp.root() + "/www");
  // The log tells the fall-back.
  std::string log;
  for (const auto& e : fs::directory_iterator(logs.path()))
    if (e.path().filename().string().rfind("VeltraxInstallerLog_", 0) == 0)
      log += TempDir::read_file(e.path());
  EXPECT_NE(log.find("Too many FTP connections (5)... silently dropping to 2 connections"),
            std::string::npos)
      << log;
}

TEST_F(TarvoloInstall, KilledRunIsCompletedByASecondRun) {
  Package pkg(40, 20000, false);
  RemoteTarget t(std::vector<std::string>{"--delay-ms", "60"});
  FtpServer& ftp = t.ftp;
  {
    Installer first(remote_args(pkg, t), env());
    ASSERT_TRUE(wait_until([&] { return package_stors(ftp) >= 4; }, std::chrono::seconds(60)));
    ASSERT_LT(package_stors(ftp), 40);
    first.signal(SIGKILL);
    first.finish(std::chrono::seconds(10));
  }
  Installer second(remote_args(pkg, t), env());
  const RunResult r = second.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("already exists on the server"), std::string::npos) << r.out;
  expect_installed(pkg, ftp.root() + "/www");
}

TEST_F(TarvoloInstall, CtrlCRollsBackEverything) {
  Package pkg(40, 20000, false);
  RemoteTarget t(std::vector<std::string>{"--delay-ms", "60"});
  FtpServer& ftp = t.ftp;
  Installer run(remote_args(pkg, t), env());
  ASSERT_TRUE(wait_until([&] { return package_stors(ftp) >= 3; }, std::chrono::seconds(60)));
  ASSERT_LT(package_stors(ftp), 40);
  run.signal(SIGINT);
  const RunResult r = run.finish();
  EXPECT_EQ(r.status, 130) << r.out << r.err;
  EXPECT_NE(r.err.find("Installation cancelled."), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(ftp.root() + "/www")) << r.out << r.err;
}

TEST_F(TarvoloInstall, SecondCtrlCStopsAtOnce) {
  Package pkg(40, 20000, false);
  RemoteTarget t(std::vector<std::string>{"--delay-ms", "200"});
  Installer run(remote_args(pkg, t), env());
  ASSERT_TRUE(wait_until([&] { return package_stors(t.ftp) >= 1; }, std::chrono::seconds(60)));
  run.signal(SIGINT);
  ASSERT_TRUE(run.wait_for_output("Cancelled: removing the partial installation"));
  run.signal(SIGINT);
  const RunResult r = run.finish(std::chrono::seconds(20));
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.err.find("Stopped."), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Installation cancelled."), std::string::npos) << r.err;
}

TEST_F(TarvoloInstall, WrongPasswordFails) {
  Package pkg(2, 100, false);
  RemoteTarget t;
  FtpServer& ftp = t.ftp;
  Installer run(remote_args(pkg, t), env("wrong"));
  const RunResult r = run.finish();
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("FTP password incorrect."), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(fs::is_empty(ftp.root() + "/www"));
}

TEST_F(TarvoloInstall, UsageErrors) {
  struct Case { std::vector<std::string> args; const char* text; };
  const Case cases[] = {
      {{}, "Please specify the path of the installation executable"},
      {{"x.exe", "--password", "p"}, "never taken from the command line"},
      {{"x.exe", "--local", "/a", "--ftp-host", "h"}, "exclude each other"},
      {{"/nonexistent/setup.exe", "--local", "/tmp/x"}, "Installation file not found at:"},
      {{"x.exe", "--local", "/a", "--upload-mode", "fast"}, "--upload-mode needs auto, archive or files"},
  };
  for (const auto& c : cases) {
    Installer run(c.args, env());
    const RunResult r = run.finish(std::chrono::seconds(20));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
}

// A package folder name from the command line is checked as the folder dialog checks it: a
// name that would reach outside the target folder or into FTP commands installs nothing.
TEST_F(TarvoloInstall, PackageFolderNameIsChecked) {
  Package pkg(2, 100, false);
  for (const char* name : {"../up", "a/b", "x\r\nDELE y", ".."}) {
    TempDir target("tarvolo-install-folder-name");
    fs::create_directories(target.file("www"));
    Installer run({pkg.installer(), "--local", target.file("www"), "--package-folder", name,
                   "--log-dir", logs.path(), "--yes"},
                  env());
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("Please enter a valid name for the package folder."), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(target.file("www"))) << name;
    EXPECT_FALSE(fs::exists(target.file("up"))) << name;
  }
}

// A damaged installer installs nothing, locally or remotely: one message, status 3, the
// target as it was, no record of an uploaded package, and the log says where the damage is.
TEST_F(TarvoloInstall, DamagedPackagesInstallNothing) {
  struct Case { bool zip; Damage damage; bool remote; };
  std::vector<Case> cases = {
      {false, at_fraction(Damage::flip8, 0.3), false}, {false, at_fraction(Damage::flip8, 0.6), false},
      {false, at_fraction(Damage::flip8, 0.9), false}, {false, at_fraction(Damage::cut, 0.5), false},
      {true, at_fraction(Damage::flip8, 0.3), false},  {true, at_fraction(Damage::flip8, 0.6), false},
      {true, at_fraction(Damage::flip8, 0.9), false},  {true, at_fraction(Damage::cut, 0.5), false},
      {false, at_fraction(Damage::flip8, 0.6), true},  {true, at_fraction(Damage::flip8, 0.3), true},
      {false, at_fraction(Damage::cut, 0.9), true},    {true, at_fraction(Damage::cut, 0.9), true},
  };
  // Every byte of the section's first 16 and last 16, and a start that is neither gzip nor ZIP,
  // in both forms, on both roads.
  for (bool zip : {false, true})
    for (bool remote : {false, true}) {
      cases.push_back({zip, at_byte(Damage::zero2, 0), remote});
      for (long at : {0L, 8L, -16L, -8L}) cases.push_back({zip, at_byte(Damage::flip8, at), remote});
    }
  for (const Case& c : cases) {
    static const char* const kinds[] = {" flipped at ", " zeroed at ", " cut at "};
    const Damage& d = c.damage;
    const std::string what = std::string(c.zip ? "ZIP" : "tar.gz") + kinds[d.kind] +
                             (d.by_offset ? "byte " + std::to_string(d.at) : std::to_string(d.fraction)) +
                             (c.remote ? " remote" : " local");
    SCOPED_TRACE(what);
    Package pkg(12, 30000, false, c.zip);
    damage_files_section(pkg.installer(), c.damage);
    TempDir run_logs("tarvolo-install-damaged-logs");
    TempDir local("tarvolo-install-damaged");
    std::unique_ptr<RemoteTarget> remote;
    std::vector<std::string> args;
    if (c.remote) {
      remote = std::make_unique<RemoteTarget>();
      args = remote_args(pkg, *remote);
    } else {
      fs::create_directories(local.file("www"));
      args = {pkg.installer(), "--local", local.file("www"), "--yes"};
    }
    args.insert(args.end(), {"--log-dir", run_logs.path()});
    Installer run(args, env());
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("The installation file is damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Please obtain a new copy of this installer."), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Installed"), std::string::npos) << r.out;
    if (c.remote) {
      // The listing pass finds the damage before the first package file is sent.
      EXPECT_EQ(package_stors(remote->ftp), 0);
      EXPECT_TRUE(fs::is_empty(remote->ftp.root() + "/www"));
    } else
      EXPECT_TRUE(fs::is_empty(local.file("www")));
    EXPECT_NE(read_logs(run_logs.path()).find("The package files are damaged: "), std::string::npos);
    const auto steps = saved_steps();
    EXPECT_TRUE(steps.empty() || !steps.at("package_uploaded"));
  }
}

}  // namespace
}  // namespace tvtest
