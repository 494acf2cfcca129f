// The upload pool against the loopback FTP server with 20 ms before every reply:
// 5 connections, 1 connection, and lftp's parallel mirror of the same tree, in one run.
//
//   pool_bench [files] [delay_ms]          the whole comparison (default 2000 files, 20 ms)
//   pool_bench tls [files] [delay_ms]      5 connections against lftp, both with TLS required
//                                          on control and data connections (a test CA)
//   pool_bench waves                      wave planning of 20,000 items
//   pool_bench upload TGZ PORT N ROOTLOG [tls]
//                                          one pool run (used by the comparison as a child,
//                                          so that its peak memory is its own)
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "state/installer_log.h"
#include "transfer/ftp_security.h"
#include "support/test_support.h"
#include "transfer/transfer_switches.h"
#include "engine/pool/upload_pool.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class QuietProgress : public tv::PoolProgress {
 public:
  bool OnProgress(double, double, double, double, const std::string&, int, int) override {
    return false;
  }
};

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// One upload with the pool; prints "seconds peak_kb ok".
int upload_child(const std::string& tgz, int port, int connections, const std::string& log_path,
                 bool tls) {
  tv::transfer_global_init();
  tv::SetFtpSecurity(tls ? tv::FtpSecurity::tls_required : tv::FtpSecurity::plain);
  tv::InstallerLog log;
  log.open(log_path);
  tv::InstallSettings s;
  s.remote = true;
  s.ftp_host = "127.0.0.1";
  s.ftp_port = port;
  s.ftp_user = "tester";
  s.ftp_password = "secret";
  s.package_folder_name = "pkg";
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
  std::atomic<bool> done{false};
  std::thread hints([&] {
    for (int second = 1; !done.load(); ++second) {
      for (int i = 0; i < 10 && !done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (second >= 5) pool.SetThrottle(static_cast<int>(progress.bytes_uploaded / 1024 / elapsed));
    }
  });
  const bool ok = pool.RunUpload(connections, tv::make_snapshot(s, "", ""), false);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  hints.join();
  reader->CloseSection();
  std::printf("%.3f %ld %d\n", seconds, peak_rss_kb(), ok ? 1 : 0);
  return ok ? 0 : 1;
}

// Wave planning of a delete job over 20,000 items in 2,000 folders.
int waves_bench() {
  std::vector<tv::WorkItem> items;
  for (int d = 0; d < 2000; ++d) {
    const std::string folder = "pkg/a" + std::to_string(d % 20) + "/d" + std::to_string(d) + "/";
    tv::WorkItem f;
    f.path = folder;
    items.push_back(f);
    for (int i = 0; i < 9; ++i) {
      tv::WorkItem w;
      w.path = folder + "f" + std::to_string(i) + ".php";
      items.push_back(w);
    }
  }
  for (const std::string path : {"pkg/", "pkg/a0/", "pkg/a1/", "pkg/a2/", "pkg/a3/", "pkg/a4/"}) {
    tv::WorkItem w;
    w.path = path;
    items.push_back(w);
  }
  const auto start = Clock::now();
  const auto waves = tv::plan_waves(items);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("plan_waves: %zu items, %d waves, %.1f ms\n", items.size(),
              *std::max_element(waves.begin(), waves.end()) + 1, ms);
  return 0;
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

// 200 folders of 10 files, sizes from 200 B to 200 KB (more small ones than big ones).
int64_t generate(const fs::path& tree, int files) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int64_t total = 0;
  std::string data;
  for (int i = 0; i < files; ++i) {
    const fs::path dir = tree / "app" / ("d" + std::to_string(i / 10));
    fs::create_directories(dir);
    const auto size = static_cast<size_t>(200 * std::pow(1000.0, std::pow(u(rng), 1.5)));
    data.resize(size);
    for (auto& c : data) c = static_cast<char>(rng());
    std::ofstream(dir / ("f" + std::to_string(i) + ".php"), std::ios::binary) << data;
    total += static_cast<int64_t>(size);
  }
  return total;
}

bool same_tree(const fs::path& a, const fs::path& b) {
  return run_capture("diff -r -q '" + a.string() + "' '" + b.string() + "' 2>&1").empty();
}

struct Figures {
  double seconds = 0;
  long peak_kb = 0;
  int commands = 0;
  std::string verbs;  // "CWD 400, EPSV 2000, ..."
  bool identical = false;
};

void count_commands(const tvtest::FtpServer& ftp, Figures& f) {
  const auto log = ftp.commands();
  f.commands = static_cast<int>(log.size());
  std::map<std::string, int> by_verb;
  for (const auto& c : log) ++by_verb[c.verb];
  for (const auto& [verb, n] : by_verb)
    f.verbs += (f.verbs.empty() ? "" : ", ") + verb + " " + std::to_string(n);
}

void print(const char* name, const Figures& f, int files, double base) {
  std::printf("%-28s %8.2f s  %6.2fx  %7.2f commands/file  peak %5.1f MB  %s\n", name, f.seconds,
              f.seconds / base, double(f.commands) / files, f.peak_kb / 1024.0,
              f.identical ? "identical" : "DIFFERENT");
  std::printf("    %s\n", f.verbs.c_str());
}

}  // namespace

// 5 connections with TLS required against lftp with TLS forced, on the same delayed server that
// insists on TLS and on resumed sessions for data connections.
int tls_bench(int files, const std::string& delay) {
  tvtest::TempDir work("pool-bench-tls");
  const fs::path tree = fs::path(work.path()) / "tree";
  const int64_t total = generate(tree, files);
  const std::string tgz = work.file("files.tgz");
  run_capture("tar --format=ustar -czf '" + tgz + "' -C '" + tree.string() + "' app");
  std::printf("package: %d files in %d folders, %.1f MB, reply delay %s ms, TLS\n", files,
              (files + 9) / 10, total / 1e6, delay.c_str());
  tvtest::TestCertificates certs;
  setenv("TARVOLO_FTP_CA_FILE", certs.ca_file().c_str(), 1);
  std::vector<std::string> switches = tvtest::TestCertificates::server_switches(certs.trusted());
  switches.insert(switches.end(), {"--tls-required", "--tls-require-reuse", "--delay-ms", delay});
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  Figures five;
  {
    tvtest::FtpServer ftp(switches);
    const auto start = Clock::now();
    std::string out = run_capture("'" + self + "' upload '" + tgz + "' " +
                                  std::to_string(ftp.port()) + " 5 '" + work.file("log.txt") +
                                  "' tls");
    five.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double inner = 0;
    int ok = 0;
    std::sscanf(out.c_str(), "%lf %ld %d", &inner, &five.peak_kb, &ok);
    count_commands(ftp, five);
    five.identical = ok && same_tree(tree / "app", fs::path(ftp.root()) / "pkg");
  }
  Figures lftp;
  {
    tvtest::FtpServer ftp(switches);
    const auto start = Clock::now();
    const std::string cmd =
        "lftp -u tester,secret -p " + std::to_string(ftp.port()) +
        " -e \"set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file '" +
        certs.ca_file() + "'; mirror -R --parallel=5 '" + (tree / "app").string() +
        "' pkg; quit\" 127.0.0.1 >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    lftp.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    count_commands(ftp, lftp);
    lftp.identical = rc == 0 && same_tree(tree / "app", fs::path(ftp.root()) / "pkg");
  }
  print("pool, 5 connections, TLS", five, files, lftp.seconds);
  print("lftp --parallel=5, TLS", lftp, files, lftp.seconds);
  std::printf("5 connections / lftp, TLS: %.2f (target <= 0.8)\n", five.seconds / lftp.seconds);
  return five.identical && lftp.identical ? 0 : 1;
}

int main(int argc, char** argv) {
  if ((argc == 6 || argc == 7) && std::string(argv[1]) == "upload")
    return upload_child(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), argv[5],
                        argc == 7 && std::string(argv[6]) == "tls");
  if (argc == 2 && std::string(argv[1]) == "waves") return waves_bench();
  if (argc >= 2 && std::string(argv[1]) == "tls")
    return tls_bench(argc > 2 ? std::stoi(argv[2]) : 2000, argc > 3 ? argv[3] : "20");
  const int files = argc > 1 ? std::stoi(argv[1]) : 2000;
  const std::string delay = argc > 2 ? argv[2] : "20";

  tvtest::TempDir work("pool-bench");
  const fs::path tree = fs::path(work.path()) / "tree";
  const int64_t total = generate(tree, files);
  const std::string tgz = work.file("files.tgz");
  run_capture("tar --format=ustar -czf '" + tgz + "' -C '" + tree.string() + "' app");
  std::printf("package: %d files in %d folders, %.1f MB, reply delay %s ms\n", files,
              (files + 9) / 10, total / 1e6, delay.c_str());

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  auto pool_run = [&](int n) {
    tvtest::FtpServer ftp(std::vector<std::string>{"--delay-ms", delay});
    const auto start = Clock::now();
    std::string out = run_capture("'" + self + "' upload '" + tgz + "' " +
                                  std::to_string(ftp.port()) + " " + std::to_string(n) + " '" +
                                  work.file("log" + std::to_string(n) + ".txt") + "'");
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double inner = 0;
    int ok = 0;
    std::sscanf(out.c_str(), "%lf %ld %d", &inner, &f.peak_kb, &ok);
    count_commands(ftp, f);
    f.identical = ok && same_tree(tree / "app", fs::path(ftp.root()) / "pkg");
    return f;
  };
  const Figures five = pool_run(5);
  const Figures one = pool_run(1);

  Figures lftp;
  {
    tvtest::FtpServer ftp(std::vector<std::string>{"--delay-ms", delay});
    const auto start = Clock::now();
    const std::string cmd = "lftp -u tester,secret -p " + std::to_string(ftp.port()) +
                            " -e \"mirror -R --parallel=5 '" + (tree / "app").string() + "' pkg; quit\" "
                            "127.0.0.1 >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    lftp.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    count_commands(ftp, lftp);
    lftp.identical = rc == 0 && same_tree(tree / "app", fs::path(ftp.root()) / "pkg");
  }

  print("pool, 5 connections", five, files, lftp.seconds);
  print("pool, 1 connection", one, files, lftp.seconds);
  print("lftp mirror -R --parallel=5", lftp, files, lftp.seconds);
  std::printf("5 connections / lftp: %.2f (target <= 0.8)\n", five.seconds / lftp.seconds);
  std::printf("1 connection / 5 connections: %.2f (target >= 3.5)\n", one.seconds / five.seconds);
  return five.identical && one.identical ? 0 : 1;
}
