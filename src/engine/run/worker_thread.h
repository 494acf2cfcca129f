#pragma once
// One engine task on its own thread, with the pause, abort and question gates the pages use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include "platform/counting_semaphore.h"
#include <string>
#include <thread>
#include <vector>

#include "engine/model/engine_codes.h"
#include "engine/model/listeners.h"
#include "engine/run/forwarding_listeners.h"
#include "engine/run/task_control.h"
#include "engine/run/task_env.h"
#include "engine/run/transfer_progress.h"
#include "engine/run/upload_pool_control.h"

namespace tv {

class TaskRunner;

// The task whose thread (or one of whose pool threads) is running this code; 0 elsewhere.
TaskId current_task_id();
// For threads a task starts: their reports belong to that task.
void adopt_task(TaskId task);
// The id the question about to be reported from this thread will carry: the task's next one.
QuestionId next_question_id();
// What the task running on this thread has found so far; null on any other thread. A listener
// that posts a task's report copies it into the report.
const TaskFindings* current_findings();

// A thread that runs Entry once and can be paused at its checkpoints, or stopped. Requests
// never wait for the thread: it stops at its next checkpoint and says so.
class PausableThread {
 public:
  PausableThread() = default;
  PausableThread(const PausableThread&) = delete;
  PausableThread& operator=(const PausableThread&) = delete;
  virtual ~PausableThread();

  bool create_and_run();
  // Sets the stop state and opens every gate the thread may wait on; returns at once.
  void request_stop();
  // request_stop, then waits for the end (the owner's destructor, never a window).
  void delete_and_wait();
  bool TestDestroy() const { return stop_.load(); }
  bool ended() const { return ended_.load(); }
  void join();

  virtual void Pause();
  virtual void Resume();
  // The checkpoint every loop calls: false means stop now.
  bool keep_going();
  bool paused() const { return paused_.load(); }

 protected:
  virtual void Entry() = 0;
  virtual void OnExit() {}
  // Gates besides the run token that a stopping thread must not stay blocked on.
  virtual void open_gates() {}
  // The thread has reached a checkpoint while paused, once per pause.
  virtual void on_pause_reached() {}
  // True for the first caller during a pause: that one reports it.
  bool claim_pause_report() { return !pause_reported_.exchange(true); }

 private:
  void run();

  tv::counting_semaphore<> run_token_{1};
  std::atomic<bool> paused_{false};
  std::atomic<bool> pause_reported_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

class InstallerWorkerThread : public PausableThread, public TaskControl {
 public:
  using Body = std::function<void(InstallerWorkerThread&)>;

  // body: the task's work; the task table supplies it (tests may give their own).
  InstallerWorkerThread(EngineTask task, Body body);
  ~InstallerWorkerThread() override;

  void Pause() override;
  // Cancel: the task's token stops, and a running upload pool is woken to see it. Returns at
  // once; the task's ended report follows.
  void abort();

  bool keep_going() override { return PausableThread::keep_going(); }
  int wait_answer() override;
  // The answer to question `number` of this task; false (dropped) when that question is
  // not the one being asked or about to be asked, or is answered already.
  bool give_answer(int number, int value);
  // The answer to whatever this task asks now or next (tests and one-question tasks).
  void give_answer(int value);
  // Questions this task asked so far (the number of the next one is one more).
  int questions_asked() const { return asked_.load(); }

  TaskId id() const { return id_; }
  void set_id(TaskId id) { id_ = id; }
  void log(const std::string& text) override;
  const SettingsSnapshot& settings() const override { return settings_; }
  // Set by whoever starts the task, before it runs.
  void set_settings(SettingsSnapshot settings) { settings_ = std::move(settings); }
  TaskState& state() override { return state_; }
  // Set by whoever starts the task, before it runs, like the settings.
  void set_state(TaskState state) { state_ = std::move(state); }

  // The pool is owned while set; set and cleared by the task, used by the GUI thread.
  void set_upload_pool(std::unique_ptr<UploadPoolControl> pool);
  void clear_upload_pool();
  // Out of reach of pause, resume and abort from here on; the caller owns it.
  std::unique_ptr<UploadPoolControl> release_upload_pool();
  bool has_upload_pool();
  void speed_hint(int kilobytes_per_second);

  // What the task may use of the run; set by whoever makes the task, before it runs.
  TaskEnv& env() { return *env_; }
  void set_env(TaskEnv env) { env_.emplace(std::move(env)); }
  EngineTask task() const { return task_; }

  // Where this task's reports go: bound by whoever makes the task, before it runs, and never
  // changed, so that a front end moving on (another page, the rollback) takes nothing over.
  EngineListener* reports() const { return reports_; }
  void set_reports(EngineListener* reports) { reports_ = reports; }
  // The task's own reshaping listeners and transfer progress, over reports().
  LocalInstallForwarder& local_forwarder() { return local_forwarder_; }
  RemovalProgressForwarder& removal_forwarder() { return removal_forwarder_; }
  PermissionForwarder& permission_forwarder() { return permission_forwarder_; }
  // Made once, with these figures, the first time it is asked for.
  TransferProgress& own_progress(ProgressCategory category, Status begin, Completion finish,
                                 bool download, bool single_file);

  // Task-specific fields, set before the thread runs.
  TransferProgress* upload_progress = nullptr;
  LocalInstallListener* local_listener = nullptr;
  CheckListener* check_listener = nullptr;
  RemovalListener* removal_listener = nullptr;
  RemovalProgressListener* removal_progress = nullptr;
  PermissionListener* permission_listener = nullptr;
  std::vector<std::string> texts;
  // The outcome of remove_installation, reported from OnExit.
  bool result = false;
  TaskRunner* runner = nullptr;
  std::function<void(const std::string&)> logger;
  // Hears "paused" and "ended"; may be null.
  TaskLifeListener* life_listener = nullptr;

 protected:
  void Entry() override;
  void OnExit() override;
  void open_gates() override;
  void on_pause_reached() override;

 private:
  template <class F>
  bool with_pool(F&& f);

  std::optional<TaskEnv> env_;
  EngineTask task_;
  Body body_;
  TaskId id_ = 0;
  EngineListener* reports_ = nullptr;
  LocalInstallForwarder local_forwarder_{reports_};
  RemovalProgressForwarder removal_forwarder_{reports_};
  PermissionForwarder permission_forwarder_{reports_};
  std::unique_ptr<TransferProgress> own_progress_;
  SettingsSnapshot settings_;
  TaskState state_;
  std::atomic<bool> cancelled_{false};
  std::atomic<int> asked_{0};
  // The answer given and the question it answers, under answer_lock_.
  tv::counting_semaphore<1> answer_lock_{1};
  int answered_ = 0;
  int answer_ = 0;
  tv::counting_semaphore<> answer_gate_{0};
  tv::counting_semaphore<> pool_lock_{1};
  std::unique_ptr<UploadPoolControl> pool_;
};

}  // namespace tv
