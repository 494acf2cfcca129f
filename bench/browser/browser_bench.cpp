// The FTP folder browser opening a folder of 1,000 subfolders on the loopback FTP server:
// the time from the user's double-click until the subfolders are in the tree and drawn, the
// time until all of them have been listed ahead of the user (the prefetch on five
// connections), the longest the GUI thread was kept from its event loop meanwhile (a 5 ms
// timer on the GUI thread; every late tick is a block), and how long closing the dialog
// takes. Next to it, in the same run: curl listing the folder once, and lftp walking the
// same tree (`find`, one connection).
//
//   bench_ftp_browser [rounds 5] [subfolders 1000] [server nice 19]
//
// On a user's machine the FTP server runs elsewhere; here it shares the machine's cores with
// the dialog, so by default it runs at the lowest priority (nice 19; 0 leaves it as it is).
//
// Needs a display (bench/browser/run.sh makes one with xvfb-run).
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "state/installer_log.h"
#include "support/test_support.h"
#include "transfer/transfer_switches.h"
#include "ui/dialogs/ftp_browser_dlg.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class BenchApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Round {
  double shown_ms = 0, all_listed_ms = 0, longest_block_ms = 0, longest_busy_ms = 0, close_ms = 0;
  int ticks = 0;
};

// Watches the GUI thread: a timer that should fire every 5 ms; the time past that is how long
// something else held the thread.
// On a shared machine a late tick may also mean the thread was not given a core; the thread's
// own CPU time between two ticks tells how much of the gap it spent working.
class LagProbe : public wxTimer {
 public:
  void begin() {
    last_ = Clock::now();
    last_cpu_ = thread_cpu_ms();
    longest_ = Clock::duration::zero();
    longest_busy_ = 0;
    ticks_ = 0;
    Start(5);
  }
  void Notify() override {
    const auto now = Clock::now();
    const double cpu = thread_cpu_ms();
    longest_ = std::max(longest_, now - last_ - std::chrono::milliseconds(5));
    longest_busy_ = std::max(longest_busy_, cpu - last_cpu_);
    last_ = now;
    last_cpu_ = cpu;
    ++ticks_;
  }
  double longest_ms() const { return ms(longest_); }
  double longest_busy_ms() const { return longest_busy_; }
  int ticks() const { return ticks_; }

  static double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  }

 private:
  Clock::time_point last_;
  double last_cpu_ = 0;
  Clock::duration longest_{};
  double longest_busy_ = 0;
  int ticks_ = 0;
};

int children(wxTreeCtrl* tree, const wxTreeItemId& item) {
  return int(tree->GetChildrenCount(item, false));
}

bool all_children_listed(CFTPBrowserDlg& d, const wxTreeItemId& item) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = d.tree()->GetFirstChild(item, cookie); c.IsOk();
       c = d.tree()->GetNextChild(item, cookie))
    if (!d.is_listed(c)) return false;
  return true;
}

// One opening of the browser, driven from inside a real event loop.
Round one_round(const tvtest::FtpServer& ftp, tv::InstallerLog& log, int subfolders) {
  Round r;
  tv::SetActiveMode(false);
  auto* d = new CFTPBrowserDlg(
      nullptr, log, tv::BrowserAccount{"127.0.0.1", ftp.port(), ftp.user(), ftp.password()}, "/",
      "Bench Setup");
  d->Show();
  wxGUIEventLoop loop;
  LagProbe lag;
  Clock::time_point opened;
  wxTreeItemId big;
  int phase = 0;
  wxTimer step;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  step.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "round timed out in phase %d\n", phase);
      loop.Exit(1);
      return;
    }
    wxTreeCtrl* tree = d->tree();
    switch (phase) {
      case 0: {  // logged in, login folder listed, web root chosen
        const wxTreeItemId root = tree->GetRootItem();
        if (!d->is_listed(root) || d->waiting()) return;
        big = d->find_child(root, "big");
        lag.begin();
        opened = Clock::now();
        d->activate(big);  // the user's double-click
        phase = 1;
        return;
      }
      case 1:  // the subfolders are in the tree and drawn
        if (!d->is_listed(big) || children(tree, big) != subfolders) return;
        tree->Expand(big);
        tree->Update();
        r.shown_ms = ms(Clock::now() - opened);
        phase = 2;
        return;
      case 2:  // every subfolder listed ahead of the user
        if (!all_children_listed(*d, big)) return;
        r.all_listed_ms = ms(Clock::now() - opened);
        lag.Stop();
        r.longest_block_ms = lag.longest_ms();
        r.longest_busy_ms = lag.longest_busy_ms();
        r.ticks = lag.ticks();
        loop.Exit(0);
        return;
    }
  });
  step.Start(1);
  const int status = loop.Run();
  step.Stop();
  const auto closing = Clock::now();
  d->Close();  // Cancel: stops the five connections
  delete d;
  r.close_ms = ms(Clock::now() - closing);
  if (status != 0) r.shown_ms = -1;
  return r;
}

double run_command(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double t = ms(Clock::now() - start);
  return status == 0 ? t : -1;
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int subfolders = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int server_nice = argc > 3 ? std::atoi(argv[3]) : 19;
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "no display (run bench/browser/run.sh)\n");
    return 1;
  }
  wxTheApp->CallOnInit();
  tv::transfer_global_init();

  tvtest::TempDir root("tarvolo-bench-browser");
  for (const char* d : {"public_html", "logs"}) fs::create_directories(root.path() + "/" + d);
  for (int i = 0; i < subfolders; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/big/f%04d/inner", i);
    fs::create_directories(root.path() + name);
  }
  tvtest::FtpServer ftp(tvtest::FtpServerOptions{"tester", "secret", root.path(), {}});
  // Before any connection: the server's threads for them inherit the priority.
  if (server_nice != 0) setpriority(PRIO_PROCESS, ftp.pid(), server_nice);
  tvtest::TempDir work("tarvolo-bench-browser-log");
  tv::InstallerLog log;
  log.open(work.file("log.txt"));

  std::printf("folder of %d subfolders (each holding one), loopback FTP server at nice %d, "
              "%d rounds\n", subfolders, server_nice, rounds);
  std::printf("%-6s %10s %15s %18s %17s %10s %7s\n", "round", "shown ms", "all listed ms",
              "longest block ms", "(of it busy) ms", "close ms", "ticks");
  std::vector<double> shown, all, block, busy, close;
  for (int i = 0; i < rounds; ++i) {
    Round r = one_round(ftp, log, subfolders);
    std::printf("%-6d %10.1f %15.1f %18.1f %17.1f %10.1f %7d\n", i + 1, r.shown_ms,
                r.all_listed_ms, r.longest_block_ms, r.longest_busy_ms, r.close_ms, r.ticks);
    shown.push_back(r.shown_ms);
    all.push_back(r.all_listed_ms);
    block.push_back(r.longest_block_ms);
    busy.push_back(r.longest_busy_ms);
    close.push_back(r.close_ms);
  }
  const std::string account = "ftp://tester:secret@127.0.0.1:" + std::to_string(ftp.port());
  std::printf("reference, same server:\n");
  for (int i = 0; i < rounds; ++i) {
    const double curl_ms = run_command("curl -s -o /dev/null " + account + "/big/");
    const double lftp_ms = run_command("lftp -u tester,secret -p " + std::to_string(ftp.port()) +
                                       " -e 'set ftp:passive-mode on; find big >/dev/null; quit'"
                                       " 127.0.0.1 >/dev/null");
    std::printf("  curl one listing of big/ %8.1f ms   lftp find big (1 connection) %8.1f ms\n",
                curl_ms, lftp_ms);
  }
  auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("worst: shown %.1f ms (target 1000), longest GUI block %.1f ms (target 50; of it "
              "busy %.1f ms), all listed %.1f ms, close %.1f ms\n",
              worst(shown), worst(block), worst(busy), worst(all), worst(close));
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
