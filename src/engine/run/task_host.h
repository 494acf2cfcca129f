#pragma once
// The run's tasks: starting each with what it needs (its environment, settings snapshot,
// state and report sink), and the front end's requests to them. The install context keeps the
// run's data and owns one host.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/engine_codes.h"
#include "engine/model/listeners.h"
#include "engine/run/task_runner.h"

namespace tv {

class InstallContext;
class InstallerWorkerThread;

class TaskHost {
 public:
  explicit TaskHost(InstallContext& ctx) : ctx_(ctx) {}
  TaskHost(const TaskHost&) = delete;
  TaskHost& operator=(const TaskHost&) = delete;

  // Where the reports of the tasks started from now on go: each task keeps the listener that
  // was set when it started. The listener's task-life half, when it has one, hears "paused"
  // and "ended" of every task (see TaskRunner).
  void set_listener(EngineListener* listener);
  void set_life_listener(TaskLifeListener* listener) { runner_.set_life_listener(listener); }
  EngineListener* listener() const { return listener_.load(); }

  // False (nothing runs, nothing reported) when the thread cannot be created. The plain start
  // gives a task what the context owns for it; a task that reports to its caller's own
  // listener (the checks, the removal) is refused here and logged.
  TaskId start_task(EngineTask task);
  TaskId start_check(EngineTask task, CheckListener& listener);  // check_account, check_web_server
  TaskId start_upload_package();
  TaskId start_install_local();
  TaskId start_remove_installation(RemovalListener& listener);
  TaskId start_check_loaders();
  TaskId start_save_config(std::vector<std::string> texts);
  // Requests to the newest task; each returns at once, and the task reports "paused" and
  // "ended" to the listener's task-life half (see set_listener).
  void request_pause() { runner_.request_pause(); }
  void request_resume() { runner_.request_resume(); }
  void request_cancel() { runner_.request_cancel(); }
  void request_cancel(TaskId task) { runner_.request_cancel(task); }
  bool answer(QuestionId question, int value) { return runner_.answer(question, value); }
  void speed_hint(int kilobytes_per_second) { runner_.speed_hint(kilobytes_per_second); }
  // A front end's listener that may go before the tasks reporting to it (a window): kept
  // here until the context's tasks have stopped. GUI thread.
  void keep_listener(std::shared_ptr<void> listener) { kept_listeners_.push_back(std::move(listener)); }
  size_t running_tasks() { return runner_.running_count(); }
  // Stops every task that still runs (a removal left behind by a second Cancel among them)
  // and waits for all of them. GUI thread.
  void stop_tasks() { runner_.stop_all(); }
  bool task_running(TaskId task) { return runner_.is_running(task); }

 private:
  std::unique_ptr<InstallerWorkerThread> make_thread(EngineTask task);
  TaskId run(std::unique_ptr<InstallerWorkerThread> thread);

  InstallContext& ctx_;
  std::atomic<EngineListener*> listener_{nullptr};
  std::vector<std::shared_ptr<void>> kept_listeners_;
  // Last member: its threads are stopped first.
  TaskRunner runner_;
};

}  // namespace tv
