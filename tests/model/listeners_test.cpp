// The figures the progress objects and the forwarding listeners hand to the current listener.
#include <gtest/gtest.h>

#include "engine/model/engine_codes.h"
#include "engine/run/forwarding_listeners.h"
#include "engine/run/transfer_progress.h"
#include "engine/run/worker_thread.h"
#include "support/recording_listener.h"

namespace tv {
namespace {

TEST(TransferProgress, ReportsTheFiguresOfEachKind) {
  struct Case {
    bool download, single;
    std::string expected;
  } cases[] = {
      // upload, many files: current, current+before, size, total, current+sent before
      {false, false, "progress 1 30 130 90 1000 80 a.php 3 9"},
      // download figures picked by the flag
      {true, false, "progress 1 7 107 70 1000 57 a.php 3 9"},
      // one file: no per-file figures, this-run is the overall figure
      {false, true, "progress 1 0 130 0 1000 130 a.php 3 9"},
  };
  for (const auto& c : cases) {
    test::RecordingEngineListener l;
    TransferProgress p(ProgressCategory::upload, status::package_upload, done::package_uploaded,
                       c.download, c.single);
    p.listener = &l;
    p.done_before = 100;
    p.sent_this_run_before = 50;
    p.overall_total = 1000;
    EXPECT_FALSE(p.OnTransfer(70, 7, 90, 30, "a.php", 3, 9));
    EXPECT_EQ(p.current, c.download ? 7 : 30);
    ASSERT_EQ(l.calls().size(), 1u);
    EXPECT_EQ(l.calls()[0], c.expected);
  }
}

TEST(TransferProgress, BeginFinishAndStopRequest) {
  test::RecordingEngineListener l;
  TransferProgress p(ProgressCategory::loader, status::loader_install, done::loader_ready, true,
                     true);
  p.listener = &l;
  p.Begin();
  p.Finish();
  EXPECT_EQ(l.calls(), (std::vector<std::string>{"status 5", "done 5 "}));

  // A stopped task makes the transfer abort.
  InstallerWorkerThread stopped(EngineTask::check_loaders, nullptr);
  stopped.delete_and_wait();
  p.thread = &stopped;
  EXPECT_TRUE(p.OnTransfer(10, 1, 0, 0, "x", 0, 1));
}

TEST(ForwardingListeners, ReshapeTheirCallsForTheCurrentListener) {
  test::RecordingEngineListener l;
  EngineListener* target = nullptr;
  LocalInstallForwarder local(target);
  RemovalProgressForwarder removal(target);
  PermissionForwarder perms(target);

  local.OnStatus(Status{99});  // no listener yet: dropped
  target = &l;
  local.OnStatus(Status{99});
  local.OnProgress(10, 110, 20, 500, "f.php", 4, 12);
  local.OnDone();
  local.OnError("broken", true);
  removal.OnStatus(status::removal);
  removal.OnProgress(ProgressCategory::removal_local, 5, 9, "g", 2, 7);
  perms.OnStatus(status::permissions);
  perms.OnProgress(ProgressCategory::permissions, "h", 6, 8, 4, 5);  // 6 of 8 items, 4 of 5 files
  EXPECT_EQ(l.calls(), (std::vector<std::string>{
                           "status 2",
                           "progress 2 10 110 20 500 110 f.php 4 12",
                           "done 2 ",
                           "error 2 0 1 -1 broken",
                           "status 3",
                           "progress 4 0 5 0 9 5 g 2 7",
                           "status 160",
                           "progress 160 0 6 0 8 6 h 4 5",
                       }));
}

}  // namespace
}  // namespace tv
