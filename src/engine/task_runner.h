#pragma once
// The list of running tasks and the operations the GUI applies to the newest one.
#include <memory>
#include <semaphore>
#include <vector>

#include "engine/worker_thread.h"

namespace tv {

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  // Stops every task that still runs and waits for all of them.
  ~TaskRunner();

  // Runs the thread; false (nothing runs, nothing reported) when it cannot be created.
  bool start(std::unique_ptr<InstallerWorkerThread> thread);
  void pause_current();
  void resume_current();
  void abort_current();
  void answer_tasks(int value);
  void speed_hint(int kilobytes_per_second);
  size_t running_count();

  // Called by a thread's OnExit.
  void remove(InstallerWorkerThread* thread);

 private:
  InstallerWorkerThread* newest();
  void reap_ended();

  std::counting_semaphore<> list_lock_{1};
  std::vector<InstallerWorkerThread*> running_;
  // Every thread object started and not yet reaped; used by the controlling (GUI) thread only.
  std::vector<std::unique_ptr<InstallerWorkerThread>> owned_;
};

}  // namespace tv
