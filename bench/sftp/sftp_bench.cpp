// Our upload pool over SFTP against lftp's parallel mirror over sftp://, on the same loopback
// OpenSSH server (tests/support/sshd_server.h) and the same tree, and our pool over FTP
// (tests/fixtures/ftpserver.py) with the same tree, in one run.
//
//   bench_sftp_upload [files 2000] [big-files 3] [big-MB 20]
//   bench_sftp_upload upload TGZ sftp|ftp PORT USER FINGERPRINT LOG
//                     one pool run (a child of the comparison, so that its peak memory is its
//                     own); the password comes in BENCH_PASSWORD
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "engine/pool/upload_pool.h"
#include "state/install_settings.h"
#include "state/installer_log.h"
#include "support/sshd_server.h"
#include "support/test_support.h"
#include "transfer/ftp_security.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/transfer_switches.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class QuietProgress : public tv::PoolProgress {
 public:
  bool OnProgress(double, double, double, double, const std::string&, int, int) override {
    return false;
  }
};

// Processor time (user and system) of the waited-for children and their own children so far.
double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One upload with the pool into "pkg" below the login folder; prints "seconds peak_kb ok".
int upload_child(const std::string& tgz, bool sftp, int port, const std::string& user,
                 const std::string& fingerprint, const std::string& log_path) {
  tv::transfer_global_init();
  tv::InstallerLog log;
  log.open(log_path);
  tv::InstallSettings s;
  s.remote = true;
  s.sftp = sftp;
  s.ftp_security = tv::FtpSecurity::plain;
  s.ftp_host = "127.0.0.1";
  s.ftp_port = port;
  s.ftp_user = user;
  s.ftp_password = std::getenv("BENCH_PASSWORD") ? std::getenv("BENCH_PASSWORD") : "";
  s.package_folder_name = "pkg";
  tv::SetFtpSecurity(s.ftp_security);
  if (sftp) tv::trust_host_key(tv::sftp_server(s), fingerprint);
  QuietProgress progress;
  tv::PoolSetup setup;
  setup.progress = &progress;
  setup.log = &log;
  setup.base_path = "pkg";
  tv::UploadPool pool(setup);
  const int64_t length = static_cast<int64_t>(fs::file_size(tgz));
  std::vector<tv::WorkItem> items;
  auto reader = tv::make_tar_reader();
  const auto start = Clock::now();
  if (!reader->OpenSection(tgz, 0, length) || !pool.BuildList(*reader, s, items)) return 2;
  reader->CloseSection();
  reader->OpenSection(tgz, 0, length);
  pool.SetReader(reader.get());
  // As the actions page does: after the first 5 seconds, the measured rate once a second.
  // Woken at the end, so that the child's time (the one reported) holds no wait of its own.
  std::mutex done_lock;
  std::condition_variable done_changed;
  bool done = false;
  std::thread hints([&] {
    std::unique_lock<std::mutex> hold(done_lock);
    for (int second = 1;; ++second) {
      if (done_changed.wait_for(hold, std::chrono::seconds(1), [&] { return done; })) return;
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (second >= 5) pool.SetThrottle(static_cast<int>(progress.bytes_uploaded / 1024 / elapsed));
    }
  });
  const bool ok = pool.RunUpload(5, tv::make_snapshot(s, "", ""), false);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  {
    std::lock_guard<std::mutex> hold(done_lock);
    done = true;
  }
  done_changed.notify_one();
  hints.join();
  reader->CloseSection();
  std::printf("%.3f %ld %d\n", seconds, peak_rss_kb(), ok ? 1 : 0);
  return ok ? 0 : 1;
}

std::string run_capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// `files` small files, 10 per folder, 200 B to 20 KB with more small ones than big ones, and
// `big` files of `big_mb` MB in one folder; random bytes, fixed seed.
int64_t generate(const fs::path& tree, int files, int big, int big_mb) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int64_t total = 0;
  std::string data;
  for (int i = 0; i < files; ++i) {
    const fs::path dir = tree / "app" / ("d" + std::to_string(i / 10));
    fs::create_directories(dir);
    const auto size = static_cast<size_t>(200 * std::pow(100.0, std::pow(u(rng), 1.5)));
    data.resize(size);
    for (auto& c : data) c = static_cast<char>(rng());
    std::ofstream(dir / ("f" + std::to_string(i) + ".php"), std::ios::binary) << data;
    total += static_cast<int64_t>(size);
  }
  fs::create_directories(tree / "app" / "media");
  data.resize(static_cast<size_t>(big_mb) << 20);
  for (int i = 0; i < big; ++i) {
    for (auto& c : data) c = static_cast<char>(rng());
    std::ofstream(tree / "app" / "media" / ("big" + std::to_string(i) + ".bin"), std::ios::binary) << data;
    total += static_cast<int64_t>(data.size());
  }
  return total;
}

bool same_tree(const fs::path& a, const fs::path& b) {
  return run_capture("diff -r -q '" + a.string() + "' '" + b.string() + "' 2>&1").empty();
}

struct Figures {
  double seconds = 0;
  double cpu_seconds = 0;  // of the client: our pool's process, or lftp with its ssh processes
  long peak_kb = 0;
  int logins = 0;  // SSH connections the server accepted
  bool identical = false;
};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

Figures pool_run(const std::string& self, const std::string& tgz, bool sftp, int port, const std::string& user,
                 const std::string& password, const std::string& fingerprint, const std::string& log) {
  setenv("BENCH_PASSWORD", password.c_str(), 1);
  const auto start = Clock::now();
  const double cpu_before = children_cpu_seconds();
  const std::string out = run_capture("'" + self + "' upload '" + tgz + "' " + (sftp ? "sftp " : "ftp ") +
                                      std::to_string(port) + " '" + user + "' '" +
                                      (fingerprint.empty() ? "-" : fingerprint) + "' '" + log + "'");
  unsetenv("BENCH_PASSWORD");
  Figures f;
  f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.cpu_seconds = children_cpu_seconds() - cpu_before;
  double inner = 0;
  int ok = 0;
  std::sscanf(out.c_str(), "%lf %ld %d", &inner, &f.peak_kb, &ok);
  f.identical = ok == 1;
  return f;
}

void print(const char* name, const Figures& f, double base, bool ssh) {
  std::printf("%-30s %8.2f s  %5.2fx  CPU %5.2f s", name, f.seconds, f.seconds / base, f.cpu_seconds);
  if (ssh) std::printf("  %2d SSH connections", f.logins);
  if (f.peak_kb) std::printf("  peak %5.1f MB", f.peak_kb / 1024.0);
  std::printf("  %s\n", f.identical ? "identical" : "DIFFERENT");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "upload")
    return upload_child(argv[2], std::string(argv[3]) == "sftp", std::stoi(argv[4]), argv[5],
                        std::string(argv[6]) == "-" ? "" : argv[6], argv[7]);
  const int files = argc > 1 ? std::stoi(argv[1]) : 2000;
  const int big = argc > 2 ? std::stoi(argv[2]) : 3;
  const int big_mb = argc > 3 ? std::stoi(argv[3]) : 20;
  if (const std::string why = tvtest::SshdServer::unavailable_reason(); !why.empty()) {
    std::fprintf(stderr, "no SFTP server: %s\n", why.c_str());
    return 2;
  }

  tvtest::TempDir work("sftp-bench");
  ::chmod(work.path().c_str(), 0755);
  const fs::path tree = fs::path(work.path()) / "tree";
  const int64_t total = generate(tree, files, big, big_mb);
  const std::string tgz = work.file("files.tgz");
  run_capture("tar --format=ustar -czf '" + tgz + "' -C '" + tree.string() + "' app");
  std::printf("package: %d files in %d folders and %d x %d MB, %.1f MB in all\n", files, (files + 9) / 10, big,
              big_mb, total / 1e6);
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  Figures ours;
  {
    tvtest::SshdServer ssh;
    ours = pool_run(self, tgz, true, ssh.port(), ssh.user(), ssh.password(), ssh.fingerprint(),
                    work.file("log-sftp.txt"));
    ours.logins = count(ssh.log_text(), "Accepted password");
    ours.identical = ours.identical && same_tree(tree / "app", fs::path(ssh.root()) / "pkg");
  }
  Figures lftp;
  {
    tvtest::SshdServer ssh;
    // A home of its own, so that the accepted host key goes nowhere else.
    const std::string home = work.file("lftp-home");
    fs::create_directories(home);
    const std::string cmd = "HOME='" + home + "' lftp -u " + ssh.user() + "," + ssh.password() +
                            " -e \"set sftp:auto-confirm yes; mirror -R --parallel=5 '" +
                            (tree / "app").string() + "' pkg; quit\" sftp://127.0.0.1:" +
                            std::to_string(ssh.port()) + " >/dev/null 2>&1";
    const auto start = Clock::now();
    const double cpu_before = children_cpu_seconds();
    const int rc = std::system(cmd.c_str());
    lftp.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lftp.cpu_seconds = children_cpu_seconds() - cpu_before;
    lftp.logins = count(ssh.log_text(), "Accepted password");
    lftp.identical = rc == 0 && same_tree(tree / "app", fs::path(ssh.root()) / "pkg");
  }
  Figures ftp;
  {
    tvtest::FtpServer server;
    ftp = pool_run(self, tgz, false, server.port(), server.user(), server.password(), "",
                   work.file("log-ftp.txt"));
    ftp.identical = ftp.identical && same_tree(tree / "app", fs::path(server.root()) / "pkg");
  }

  print("pool over SFTP, 5 connections", ours, lftp.seconds, true);
  print("lftp mirror -R --parallel=5", lftp, lftp.seconds, true);
  print("pool over FTP, 5 connections", ftp, lftp.seconds, false);
  std::printf("SFTP / lftp: %.2f (target <= 0.8)\n", ours.seconds / lftp.seconds);
  std::printf("SFTP / our FTP: %.2f (target <= 1.3)\n", ours.seconds / ftp.seconds);
  return ours.identical && lftp.identical && ftp.identical ? 0 : 1;
}
