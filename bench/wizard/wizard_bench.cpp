// The wizard's actions page while a remote installation uploads 2,000 small files on five
// connections to the loopback FTP server: the event-loop delay of the GUI thread (a 5 ms timer
// on it; each tick's lateness past its period), the page's redraws per second and the engine's
// progress reports per second that they coalesce.
//
//   BENCH_ROUNDS=3 BENCH_FILES=2000 BENCH_FILE_KB=0 BENCH_SERVER_NICE=19 BENCH_LOCAL=0 bench_wizard_upload
//
// BENCH_LOCAL=1 installs the same files into a local folder instead: the engine then reports as
// fast as the disk goes, a flood the page must coalesce.
//
// "windows/s" counts the 33 ms spans in which new figures reached the page: the page redraws
// once in each such span and never without new figures, so that is the most it can redraw.
//
// On a user's machine the FTP and web servers run elsewhere; here they share the machine's two
// cores with the wizard, so by default they run at the lowest priority (nice 19; 0 leaves them).
// Needs a display (bench/wizard/run.sh makes one with xvfb-run).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/timer.h>

#include "gui/target_rig.h"
#include "gui/wizard_rig.h"
#include "support/ftp_server.h"
#include "support/php_server.h"
#include "ui/wizard/actions_page.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/wizard/http_page.h"

namespace guitest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tv::PageId;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Every tick's lateness past the 5 ms period: how long the GUI thread was kept from its loop.
class LagProbe : public wxTimer {
 public:
  void begin(int period_ms) {
    period_ms_ = period_ms;
    late_ms_.clear();
    last_ = Clock::now();
    Start(period_ms);
  }
  void Notify() override {
    const auto now = Clock::now();
    late_ms_.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - last_).count() - period_ms_));
    last_ = now;
  }
  double percentile(double p) const {
    if (late_ms_.empty()) return 0;
    std::vector<double> v = late_ms_;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
  }
  size_t ticks() const { return late_ms_.size(); }

 private:
  int period_ms_ = 5;
  Clock::time_point last_;
  std::vector<double> late_ms_;
};

TEST(WizardBench, UploadOfManySmallFiles) {
  const int rounds = env_int("BENCH_ROUNDS", 3), files = env_int("BENCH_FILES", 2000);
  const int server_nice = env_int("BENCH_SERVER_NICE", 19);
  // 0: small files of 1-4 KB; otherwise every file this big.
  const int file_kb = env_int("BENCH_FILE_KB", 0);
  const bool local = env_int("BENCH_LOCAL", 0) != 0;
  std::map<std::string, std::string> app;
  for (int i = 0; i < files; ++i) {
    std::string data(file_kb ? file_kb * 1024 : 1024 + (i * 37) % 3072, static_cast<char>('a' + i % 26));
    app["app/shop/f" + std::to_string(i / 20) + "/file-" + std::to_string(i) + ".txt"] = data;
  }
  std::printf("%d files of %s in %d folders, %s, servers at nice %d\n", files,
              file_kb ? (std::to_string(file_kb) + " KB").c_str() : "1-4 KB", (files + 19) / 20,
              local ? "unpacked into a local folder" : "5 connections", server_nice);
  std::printf("round  upload s  ticks  delay p50 ms  p99 ms  max ms  redraws/s  reports/s  windows/s\n");
  for (int round = 1; round <= rounds; ++round) {
    TargetRig t({}, app);
    tvtest::FtpServer ftp;
    tvtest::PhpServer web(ftp.root());
    if (server_nice) setpriority(PRIO_PROCESS, ftp.pid(), server_nice);
    if (local) {
      // The same files unpacked into a folder: figures come as fast as the disk takes them.
      DialogScript web_question;
      const std::string folder = ftp.root() + "/local";
      fs::create_directories(folder);
      ASSERT_NO_FATAL_FAILURE(t.go_to_target(false));
      for (int i = 0; i < 6 && t.shown() != PageId::review; ++i) forward(t.wizard(), folder, web_question);
    } else {
      ASSERT_NO_FATAL_FAILURE(t.remote_to_review(ftp, web.url("www/")));
    }
    ASSERT_EQ(t.shown(), PageId::review);

    auto* actions = t.rig().page<WizardPage_Actions>(PageId::actions);
    LagProbe probe;
    Clock::time_point upload_start, upload_end;
    bool uploading = false, uploaded = false;
    int redraws_at_start = 0, reports_at_start = 0, redraws_at_end = 0, reports_at_end = 0;
    std::set<long> windows;  // 33 ms windows in which new figures arrived
    actions->report_seen = [&](const tv::ChainEvent& e) {
      if (uploading && !uploaded)
        windows.insert(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - upload_start).count() / 33);
      if (!uploading && e.is<tv::ProgressReport>()) {
        uploading = true;
        upload_start = Clock::now();
        redraws_at_start = actions->redraws();
        reports_at_start = actions->reports();
        probe.begin(env_int("BENCH_PROBE_MS", 5));
      } else if (uploading && !uploaded && e.is<tv::DoneReport>()) {
        uploaded = true;
        upload_end = Clock::now();
        probe.Stop();
        redraws_at_end = actions->redraws();
        reports_at_end = actions->reports();
      }
    };
    DialogScript script;
    script.answer(wxID_OK).answer(wxID_OK);
    t.next();
    ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::done; }, 600000));
    ASSERT_TRUE(uploaded);
    const double seconds = std::chrono::duration<double>(upload_end - upload_start).count();
    std::printf("%5d  %8.2f  %5zu  %12.2f  %6.2f  %6.2f  %9.1f  %9.1f  %9.1f\n", round, seconds, probe.ticks(),
                probe.percentile(0.5), probe.percentile(0.99), probe.percentile(1.0),
                (redraws_at_end - redraws_at_start) / seconds, (reports_at_end - reports_at_start) / seconds,
                windows.size() / seconds);
    std::fflush(stdout);
    t.next();
  }
}

}  // namespace
}  // namespace guitest
