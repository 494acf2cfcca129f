#pragma once
// One engine task on its own thread, with the pause, abort and question gates the pages use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_codes.h"
#include "engine/listeners.h"
#include "engine/task_control.h"
#include "engine/pool/upload_pool_control.h"

namespace tv {

class InstallContext;
class TaskRunner;
class TransferProgress;

// A thread that runs Entry once and can be paused at its checkpoints, or stopped and waited for.
class PausableThread {
 public:
  PausableThread() = default;
  PausableThread(const PausableThread&) = delete;
  PausableThread& operator=(const PausableThread&) = delete;
  virtual ~PausableThread();

  bool create_and_run();
  // Sets the stop state, opens every gate the thread may wait on and waits for its end.
  void delete_and_wait();
  bool TestDestroy() const { return stop_.load(); }
  bool ended() const { return ended_.load(); }
  void join();

  virtual void Pause();
  virtual void Resume();
  // The checkpoint every loop calls: false means stop now.
  bool keep_going();

 protected:
  virtual void Entry() = 0;
  virtual void OnExit() {}
  // Gates besides the run token that a stopping thread must not stay blocked on.
  virtual void open_gates() {}
  // True while the thread waits for something only the GUI can give (so Pause must not wait).
  virtual bool parked() const { return false; }

 private:
  void run();

  std::counting_semaphore<> run_token_{1};
  std::counting_semaphore<> pause_ack_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

class InstallerWorkerThread : public PausableThread, public TaskControl {
 public:
  using Body = std::function<void(InstallerWorkerThread&)>;

  // body: the task's work; the context's task table supplies it (tests may give their own).
  InstallerWorkerThread(InstallContext* context, EngineTask task, Body body);
  ~InstallerWorkerThread() override;

  void Pause() override;
  void Resume() override;
  // Abort: cancel the upload pool when one runs, else stop the thread and wait for it.
  void abort();

  bool keep_going() override { return PausableThread::keep_going(); }
  int wait_answer() override;
  void give_answer(int value);
  void log(const std::string& text) override;

  // The pool is owned while set; set and cleared by the task, used by the GUI thread.
  void set_upload_pool(std::unique_ptr<UploadPoolControl> pool);
  void clear_upload_pool();
  // Out of reach of pause, resume and abort from here on; the caller owns it.
  std::unique_ptr<UploadPoolControl> release_upload_pool();
  bool has_upload_pool();
  void speed_hint(int kilobytes_per_second);

  InstallContext* context() const { return context_; }
  EngineTask task() const { return task_; }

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

 protected:
  void Entry() override;
  void OnExit() override;
  void open_gates() override;
  bool parked() const override { return waiting_answer_.load(); }

 private:
  template <class F>
  bool with_pool(F&& f);

  InstallContext* context_;
  EngineTask task_;
  Body body_;
  std::atomic<int> answer_{0};
  std::counting_semaphore<> answer_gate_{0};
  std::atomic<bool> waiting_answer_{false};
  std::counting_semaphore<> pool_lock_{1};
  std::unique_ptr<UploadPoolControl> pool_;
};

}  // namespace tv
