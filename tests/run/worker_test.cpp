// The worker thread's gates: pause at a checkpoint, resume, abort, questions, and the upload pool.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/run/task_runner.h"
#include "engine/run/task_table.h"
#include "support/recording_listener.h"

namespace tv {
namespace {

using test::wait_until;

// A task that counts checkpoints until stopped or until `limit` is reached.
struct Looper {
  std::atomic<long> passes{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> stopped{false};
  long long limit = 1LL << 40;  // long is 32 bits on Windows
  void operator()(InstallerWorkerThread& w) {
    for (long long i = 0; i < limit; ++i) {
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
  return std::make_unique<InstallerWorkerThread>(task, std::move(body));
}

// True when the counter stays put while the worker is given ample chance to move on.
bool stays_at(const std::atomic<long>& counter, long value) {
  tv::counting_semaphore<1> never{0};
  for (int i = 0; i < 20; ++i) {
    (void)never.try_acquire_for(std::chrono::milliseconds(5));
    if (counter.load() != value) return false;
  }
  return true;
}

TEST(WorkerThread, PauseHoldsAtCheckpointResumeContinuesAbortEndsWithoutFinishing) {
  Looper loop;
  test::LifeRecorder life;
  TaskRunner runner;
  runner.set_life_listener(&life);
  ASSERT_TRUE(runner.start(make(EngineTask::install_local, std::ref(loop))));
  ASSERT_TRUE(wait_until([&] { return loop.passes > 100; }));

  runner.request_pause();
  ASSERT_TRUE(wait_until([&] { return life.count("paused 1") == 1; }));
  const long held = loop.passes;
  EXPECT_TRUE(stays_at(loop.passes, held));

  runner.request_resume();
  ASSERT_TRUE(wait_until([&] { return loop.passes > held + 100; }));

  // A second pause after resume waits for a real checkpoint again.
  runner.request_pause();
  ASSERT_TRUE(wait_until([&] { return life.count("paused 1") == 2; }));
  const long held2 = loop.passes;
  EXPECT_TRUE(stays_at(loop.passes, held2));
  runner.request_resume();

  runner.request_cancel();
  ASSERT_TRUE(wait_until([&] { return life.has("ended 1"); }));
  EXPECT_TRUE(loop.stopped);
  EXPECT_FALSE(loop.finished);
  EXPECT_EQ(runner.running_count(), 0u);
}

TEST(WorkerThread, AbortWhilePausedOpensTheGate) {
  Looper loop;
  TaskRunner runner;
  ASSERT_TRUE(runner.start(make(EngineTask::install_local, std::ref(loop))));
  ASSERT_TRUE(wait_until([&] { return loop.passes > 10; }));
  runner.request_pause();
  runner.request_cancel();
  ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
  EXPECT_TRUE(loop.stopped);
  EXPECT_EQ(runner.running_count(), 0u);
}

TEST(WorkerThread, TaskThatEndsLeavesTheRunningListAndPauseAfterwardsReturns) {
  Looper loop;
  loop.limit = 5;
  TaskRunner runner;
  ASSERT_TRUE(runner.start(make(EngineTask::tidy, std::ref(loop))));
  ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
  EXPECT_TRUE(loop.finished);
  runner.request_pause();  // nothing runs: nothing happens
  runner.request_resume();
}

TEST(WorkerThread, TaskWithoutWorkEndsWithoutReport) {
  EXPECT_EQ(task_body(EngineTask::none), nullptr);
  TaskRunner runner;
  ASSERT_TRUE(runner.start(make(EngineTask::none, task_body(EngineTask::none))));
  EXPECT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
}

TEST(WorkerThread, QuestionsAreAnsweredThroughAnswerTasks) {
  struct Case {
    int given;
    bool abort_instead;
    int expected;
  } cases[] = {{0, false, 0}, {2, false, 2}, {0, true, 2}};
  for (const auto& c : cases) {
    std::atomic<int> got{-1};
    std::atomic<bool> asking{false};
    TaskRunner runner;
    const TaskId id = runner.start(make(EngineTask::install_local, [&](InstallerWorkerThread& w) {
      asking = true;
      got = w.wait_answer();
    }));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(wait_until([&] { return asking.load(); }));
    if (c.abort_instead) {
      runner.request_cancel();
    } else {
      runner.request_pause();  // a task waiting for an answer must not hang the GUI
      EXPECT_TRUE(runner.answer(QuestionId{id, 1}, c.given));
      runner.request_resume();
    }
    ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
    EXPECT_EQ(got.load(), c.expected) << c.given << " abort " << c.abort_instead;
  }
}

struct FakePool : UploadPoolControl, test::Recorder {
  void cancel() override { add("cancel"); }
  void set_throttle(int kbps) override { add("throttle " + std::to_string(kbps)); }
};

// Pause and resume go to the task's one token (the pool's connections obey it); the pool gets
// the speed hint, and the cancel stops the task and wakes the pool to see it.
TEST(WorkerThread, PoolTakesSpeedHintAndCancelTheTaskTokenTakesPause) {
  auto pool = std::make_unique<FakePool>();
  FakePool* seen = pool.get();
  tv::binary_semaphore looked{0}, finish{0};
  std::atomic<bool> pool_set{false}, paused_seen{false}, looked_done{false}, going_at_end{true};
  test::LifeRecorder life;
  TaskRunner runner;
  runner.set_life_listener(&life);
  ASSERT_TRUE(runner.start(make(EngineTask::upload_package, [&](InstallerWorkerThread& w) {
    w.set_upload_pool(std::move(pool));
    pool_set = true;
    looked.acquire();
    paused_seen = w.paused();
    looked_done = true;
    finish.acquire();
    going_at_end = w.keep_going();
    w.clear_upload_pool();
  })));
  ASSERT_TRUE(wait_until([&] { return pool_set.load(); }));
  runner.request_pause();
  // The task waits inside its pool's job: the pause is reported at once.
  EXPECT_TRUE(life.has("paused 1"));
  looked.release();
  ASSERT_TRUE(wait_until([&] { return looked_done.load(); }));
  runner.speed_hint(64);
  runner.request_resume();
  runner.request_cancel();
  // Read while the task still owns the pool.
  EXPECT_EQ(seen->calls(), (std::vector<std::string>{"throttle 64", "cancel"}));
  finish.release();
  EXPECT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
  EXPECT_TRUE(paused_seen.load());
  EXPECT_FALSE(going_at_end.load()) << "the cancel stops the task itself";
  EXPECT_TRUE(life.has("ended 1 cancelled"));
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
    TaskRunner* runner = nullptr;
    void OnRemovalResult(bool r) override {
      add(std::string(r ? "true" : "false") + " listed " + std::to_string(runner->running_count()));
    }
  } removal;
  removal.runner = &runner;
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

// Each answer reaches the question it names: an answer for a question not asked yet, already
// answered, or of another task is dropped and never counted for a later one.
TEST(WorkerThread, AnswersReachOnlyTheQuestionTheyName) {
  std::vector<int> got_a, got_b;
  std::atomic<int> asked_a{0}, asked_b{0};
  auto asker = [](std::vector<int>& got, std::atomic<int>& asked) {
    return [&got, &asked](InstallerWorkerThread& w) {
      for (int i = 0; i < 2; ++i) {
        ++asked;
        got.push_back(w.wait_answer());
      }
    };
  };
  TaskRunner runner;
  const TaskId a = runner.start(make(EngineTask::upload_package, asker(got_a, asked_a)));
  const TaskId b = runner.start(make(EngineTask::check_loaders, asker(got_b, asked_b)));
  ASSERT_TRUE(wait_until([&] { return asked_a == 1 && asked_b == 1; }));
  EXPECT_FALSE(runner.answer(QuestionId{a, 3}, 7));   // not asked yet
  EXPECT_FALSE(runner.answer(QuestionId{99, 1}, 7));  // no such task
  EXPECT_TRUE(runner.answer(QuestionId{b, 1}, 21));
  ASSERT_TRUE(wait_until([&] { return asked_b == 2; }));
  EXPECT_FALSE(runner.answer(QuestionId{b, 1}, 22));  // answered already
  EXPECT_TRUE(runner.answer(QuestionId{a, 1}, 11));
  EXPECT_TRUE(runner.answer(QuestionId{b, 2}, 23));
  ASSERT_TRUE(wait_until([&] { return asked_a == 2; }));
  EXPECT_TRUE(runner.answer(QuestionId{a, 2}, 12));
  ASSERT_TRUE(wait_until([&] { return runner.running_count() == 0; }));
  EXPECT_EQ(got_a, (std::vector<int>{11, 12}));
  EXPECT_EQ(got_b, (std::vector<int>{21, 23}));
}

// The controls never wait for the task: a task that takes no checkpoint for a while is
// paused and cancelled all the same, and says so when it gets there.
TEST(WorkerThread, ControlsReturnAtOnceAndTheTaskReportsWhenItGetsThere) {
  tv::counting_semaphore<1> go{0};
  std::atomic<bool> busy{false};
  test::LifeRecorder life;
  TaskRunner runner;
  runner.set_life_listener(&life);
  const TaskId id = runner.start(make(EngineTask::tidy, [&](InstallerWorkerThread& w) {
    busy = true;
    go.acquire();  // long work without a checkpoint
    while (w.keep_going()) {
    }
  }));
  ASSERT_TRUE(wait_until([&] { return busy.load(); }));
  runner.request_pause();
  runner.request_cancel();
  EXPECT_EQ(runner.running_count(), 1u);  // both returned while the task is still inside its work
  EXPECT_FALSE(life.has("paused"));
  go.release();
  ASSERT_TRUE(wait_until([&] { return life.has("ended " + std::to_string(id)); }));
  EXPECT_EQ(life.calls(), std::vector<std::string>{"ended " + std::to_string(id) + " cancelled"});
}

}  // namespace
}  // namespace tv
