#pragma once
// The list of running tasks and the operations the GUI applies to the newest one.
#include <atomic>
#include <memory>
#include "platform/counting_semaphore.h"
#include <vector>

#include "engine/run/worker_thread.h"

namespace tv {

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  // Stops every task that still runs and waits for all of them.
  ~TaskRunner();
  // The same, for a run that ends while the runner stays (the transfer library goes next).
  void stop_all();

  // Runs the thread under a new id; 0 (nothing runs, nothing reported) when it cannot be
  // created. A thread without a life listener of its own reports to the runner's, as it is
  // when the report is made: a front end that takes over (the rollback after Cancel) hears the
  // end of a task started before it.
  TaskId start(std::unique_ptr<InstallerWorkerThread> thread);
  void set_life_listener(TaskLifeListener* listener) { life_listener_ = listener; }

  // The requests of the newest task's front end. Each returns at once: "paused" and "ended"
  // come as the task's reports.
  void request_pause();
  void request_resume();
  void request_cancel();
  // Cancels that task if it still runs.
  void request_cancel(TaskId task);
  // The answer reaches the asking task only; false (dropped) for a question that is not open.
  bool answer(QuestionId question, int value);
  void speed_hint(int kilobytes_per_second);
  size_t running_count();
  // Still listed: its "ended" report has not been made yet.
  bool is_running(TaskId task);

  // Called by a thread's OnExit.
  void remove(InstallerWorkerThread* thread);

 private:
  void reap_ended();

  tv::counting_semaphore<> list_lock_{1};
  class Relay : public TaskLifeListener {
   public:
    explicit Relay(std::atomic<TaskLifeListener*>& to) : to_(to) {}
    void OnPaused(TaskId task) override {
      if (TaskLifeListener* l = to_.load()) l->OnPaused(task);
    }
    void OnEnded(TaskId task, EngineTask kind, bool cancelled, const TaskFindings& findings) override {
      if (TaskLifeListener* l = to_.load()) l->OnEnded(task, kind, cancelled, findings);
    }

   private:
    std::atomic<TaskLifeListener*>& to_;
  };

  TaskId last_id_ = 0;
  std::atomic<TaskLifeListener*> life_listener_{nullptr};
  Relay relay_{life_listener_};
  std::vector<InstallerWorkerThread*> running_;
  // Every thread object started and not yet reaped; used by the controlling (GUI) thread only.
  std::vector<std::unique_ptr<InstallerWorkerThread>> owned_;
};

}  // namespace tv
