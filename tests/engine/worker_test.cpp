// The worker thread's gates: pause at a checkpoint, resume, abort, questions, and the upload pool.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/task_runner.h"
#include "engine/task_table.h"
#include "recording_listener.h"

namespace tv {
namespace {

using test::wait_until;

// A task that counts checkpoints until stopped or until `limit` is reached.
struct Looper {
  std::atomic<long> passes{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> stopped{false};
  // With 2^40 passes to go, a loop on the default limit does not end by itself within a test, so
  // it ends only when keep_going() returns false. The shift needs a 64-bit long.
  long limit = 1L << 40;
  void operator()(InstallerWorkerThread& w) {
    for (long i = 0; i < limit; ++i) {
      // The checkpoint is taken before the pass is counted, so passes stands still while the
      // worker is held here. False means abort: the body leaves with stopped set and finished
      // still false, which lets a test tell the two endings apart.
      if (!w.keep_going()) {
        stopped = true;
        return;
      }
      ++passes;
    }
    finished = true;
  }
};

std::unique_ptr<InstallerWorkerThread> make(EngineTask task, InstallerWorkerThread::Body body) {
  return std::make_unique<InstallerWorkerThread>(nullptr, task, std::move(body));
}

// True when the counter stays put while the worker is given ample chance to move on.
bool stays_at(const std::atomic<long>& counter, long value) {
  // Nothing releases this semaphore, so each try_acquire_for() runs into its timeout and serves as
  // a 5 ms wait. Twenty rounds watch the counter for about 100 ms in all.
  std::counting_semaphore<1> never{0};
  for (int i = 0; i < 20; ++i) {
    (void)never.try_acquire_for(std::chrono::milliseconds(5));
    if (counter.load() != value) return false;
  }
  return true;
}

TEST(WorkerThread, PauseHoldsAtCheckpointResumeContinuesAbortEndsWithoutFinishing) {
  Looper loop;
  TaskRunner runner;
  // Passed by std::ref because the atomics make Looper non-copyable, and because the test has to
  // read the same counters the worker writes.
  ASSERT_TRUE(runner.start(make(EngineTask::install_local, std::ref(loop))));
  ASSERT_TRUE(wait_until([&] { return loop.passes > 100; }));

  runner.pause_current();
  // Read straight after pause_current() returns, so that call may return only once the worker is
  // held at a checkpoint. A pass still under way would lift the counter above held and fail
  // stays_at().
  const long held = loop.passes;
  EXPECT_TRUE(stays_at(loop.passes, held));

  runner.resume_current();
  ASSERT_TRUE(wait_until([&] { return loop.passes > held + 100; }));

  // A second pause after resume waits for a real checkpoint again.
  runner.pause_current();
  const long held2 = loop.passes;
  EXPECT_TRUE(stays_at(loop.passes, held2));
  runner.resume_current();

  runner.abort_current();
  // Checked without any wait: abort_current() must not return before the body has left its loop
  // and the task is off the running list.
  EXPECT_TRUE(loop.stopped);
  EXPECT_FALSE(loop.finished);
  EXPECT_EQ(runner.running_count(), 0u);
}

TEST(WorkerThread, AbortWhilePausedOpensTheGate) {
  Looper loop;
  TaskRunner runner;
  ASSERT_TRUE(runner.start(make(EngineTask::install_local, std::ref(loop))));
  ASSERT_TRUE(wait_until([&] { return loop.passes > 10; }));
  // The worker now sits inside keep_going(), so the abort has to wake it there with false; stopped
  // could not be set otherwise.
  runner.pause_current();
  runner.abort_current();
  EXPECT_TRUE(loop.stopped);
  EXPECT_EQ(runner.running_count(), 0u);
}

TEST(WorkerThread, TaskThatEndsLeavesTheRunningListAndPauseAfterwardsReturns) {
  Looper loop;
  // Five passes and the loop ends by itself, taking the finished branch without any abort.
  loop.limit = 5;
  TaskRunner runner;
  ASSERT_TRUE(runner.start(make(EngineTask::tidy, std::ref(loop))));
  ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
  EXPECT_TRUE(loop.finished);
  runner.pause_current();  // nothing runs: must not block
  runner.resume_current();
}

TEST(WorkerThread, TaskWithoutWorkEndsWithoutReport) {
  EXPECT_EQ(task_body(EngineTask::none), nullptr);
  TaskRunner runner;
  // A null body is still a valid task: start() accepts it and the task leaves the running list
  // like one that had work.
  ASSERT_TRUE(runner.start(make(EngineTask::none, task_body(EngineTask::none))));
  EXPECT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
}

TEST(WorkerThread, QuestionsAreAnsweredThroughAnswerTasks) {
  struct Case {
    int given;
    bool abort_instead;
    // The last row gives 0 but expects 2, because an aborted question yields 2 and the given value
    // is not used. got starts at -1, which no row expects, so a missing answer shows up.
    int expected;
  } cases[] = {{0, false, 0}, {2, false, 2}, {0, true, 2}};
  for (const auto& c : cases) {
    std::atomic<int> got{-1};
    std::atomic<bool> asking{false};
    TaskRunner runner;
    ASSERT_TRUE(runner.start(make(EngineTask::install_local, [&](InstallerWorkerThread& w) {
      // Raised just before wait_answer(), so the test thread may run ahead of the actual wait. got
      // is therefore read only after the running list is empty.
      asking = true;
      got = w.wait_answer();
    })));
    ASSERT_TRUE(wait_until([&] { return asking.load(); }));
    if (c.abort_instead) {
      runner.abort_current();
    } else {
      runner.pause_current();  // a task waiting for an answer must not hang the GUI
      runner.answer_tasks(c.given);
      runner.resume_current();
    }
    ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
    EXPECT_EQ(got.load(), c.expected) << c.given << " abort " << c.abort_instead;
  }
}

struct FakePool : UploadPoolControl, test::Recorder {
  void pause() override { add("pause"); }
  void resume() override { add("resume"); }
  void cancel() override { add("cancel"); }
  void set_throttle(int kbps) override { add("throttle " + std::to_string(kbps)); }
};

TEST(WorkerThread, PoolTakesPauseResumeAbortAndSpeedHint) {
  auto pool = std::make_unique<FakePool>();
  // The pool itself moves into the worker, so this plain pointer is good only until the worker
  // clears the pool. The calls are compared before release_task is released for that reason.
  FakePool* seen = pool.get();
  std::counting_semaphore<1> release_task{0};
  std::atomic<bool> pool_set{false};
  TaskRunner runner;
  ASSERT_TRUE(runner.start(make(EngineTask::upload_package, [&](InstallerWorkerThread& w) {
    w.set_upload_pool(std::move(pool));
    pool_set = true;
    // The worker blocks here, away from any checkpoint, while the test pauses and aborts. Those
    // calls must reach the pool and return without waiting for the thread.
    release_task.acquire();
    EXPECT_TRUE(w.keep_going());  // the pool answered the pause; the thread itself never stopped
    w.clear_upload_pool();
  })));
  ASSERT_TRUE(wait_until([&] { return pool_set.load(); }));
  runner.pause_current();
  runner.resume_current();
  runner.speed_hint(64);
  runner.abort_current();
  EXPECT_EQ(seen->calls(), (std::vector<std::string>{"pause", "resume", "throttle 64", "cancel"}));
  release_task.release();
  EXPECT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
}

TEST(WorkerThread, RemovalResultReachesTheRemovalListenerAtExit) {
  struct Removal : RemovalListener, test::Recorder {
    void OnRemovalResult(bool r) override { add(r ? "true" : "false"); }
  } removal;
  TaskRunner runner;
  auto t = make(EngineTask::remove_installation, [](InstallerWorkerThread& w) { w.result = true; });
  t->removal_listener = &removal;
  ASSERT_TRUE(runner.start(std::move(t)));
  ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0 && removal.has("true"); }));
}

// A front end that stops listening once no task runs and its queue is empty must not miss the
// result: it is reported while the task is still listed.
TEST(WorkerThread, RemovalResultIsReportedBeforeTheTaskLeavesTheList) {
  TaskRunner runner;
  struct Removal : RemovalListener, test::Recorder {
    // A local struct cannot capture the test's runner, so the pointer is set before the first task
    // starts.
    TaskRunner* runner = nullptr;
    void OnRemovalResult(bool r) override {
      // The count is asked for from within the callback, so the report must come at a point where
      // running_count() can be entered without a deadlock.
      add(std::string(r ? "true" : "false") + " listed " + std::to_string(runner->running_count()));
    }
  } removal;
  removal.runner = &runner;
  // Failure has to be reported as well as success. Clearing the recorder leaves exactly one call
  // per round to compare, "true listed 1" and then "false listed 1".
  for (bool outcome : {true, false}) {
    removal.clear();
    auto t = make(EngineTask::remove_installation,
                  [outcome](InstallerWorkerThread& w) { w.result = outcome; });
    t->removal_listener = &removal;
    ASSERT_TRUE(runner.start(std::move(t)));
    ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
    EXPECT_EQ(removal.calls(),
              std::vector<std::string>{std::string(outcome ? "true" : "false") + " listed 1"});
  }
}

}  // namespace
}  // namespace tv
