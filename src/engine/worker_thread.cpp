#include "engine/worker_thread.h"

#include <chrono>
#include <system_error>

#include "engine/task_runner.h"
#include "transfer/transfer_switches.h"

namespace tv {

PausableThread::~PausableThread() {
  if (thread_.joinable()) delete_and_wait();
}

bool PausableThread::create_and_run() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void PausableThread::run() {
  Entry();
  OnExit();
  ended_ = true;
  // A Pause racing with the end must not wait for a checkpoint that never comes.
  pause_ack_.release();
}

void PausableThread::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PausableThread::delete_and_wait() {
  stop_ = true;
  open_gates();
  if (paused_) PausableThread::Resume();
  join();
}

void PausableThread::Pause() {
  if (paused_ || ended_) return;
  run_token_.acquire();
  paused_ = true;
  using namespace std::chrono_literals;
  // Waits for the worker's next checkpoint; a worker that ended or waits for an answer
  // from this same GUI thread would otherwise block it for good.
  while (!pause_ack_.try_acquire_for(20ms))
    if (ended_ || parked()) break;
}

void PausableThread::Resume() {
  // Clearing the flag keeps later checkpoints from handing out stale acknowledgements.
  if (!paused_) return;
  paused_ = false;
  run_token_.release();
}

bool PausableThread::keep_going() {
  if (stop_) return false;
  if (!paused_) return true;
  pause_ack_.release();
  run_token_.acquire();
  run_token_.release();
  return !stop_;
}

InstallerWorkerThread::InstallerWorkerThread(InstallContext* context, EngineTask task, Body body)
    : context_(context), task_(task), body_(std::move(body)) {}

InstallerWorkerThread::~InstallerWorkerThread() {
  // The thread must end before the members it uses go.
  delete_and_wait();
}

void InstallerWorkerThread::Entry() {
  // Requests made by the task end when it is cancelled, even while a server keeps silent.
  set_thread_stop_check(
      [](const void* self) { return static_cast<const InstallerWorkerThread*>(self)->TestDestroy(); },
      this);
  if (body_) body_(*this);
  set_thread_stop_check(nullptr, nullptr);
}

void InstallerWorkerThread::OnExit() {
  // Reported while still listed: a front end that stops once no task runs and nothing is
  // queued must not miss the result.
  if (task_ == EngineTask::remove_installation && removal_listener)
    removal_listener->OnRemovalResult(result);
  if (runner) runner->remove(this);
}

void InstallerWorkerThread::open_gates() {
  answer_ = answer_cancel;
  answer_gate_.release();
}

template <class F>
bool InstallerWorkerThread::with_pool(F&& f) {
  pool_lock_.acquire();
  const bool has = pool_ != nullptr;
  if (has) f(*pool_);
  pool_lock_.release();
  return has;
}

void InstallerWorkerThread::Pause() {
  if (!with_pool([](UploadPoolControl& p) { p.pause(); })) PausableThread::Pause();
}

void InstallerWorkerThread::Resume() {
  if (!with_pool([](UploadPoolControl& p) { p.resume(); })) PausableThread::Resume();
}

void InstallerWorkerThread::abort() {
  if (!with_pool([](UploadPoolControl& p) { p.cancel(); })) delete_and_wait();
}

void InstallerWorkerThread::speed_hint(int kbps) {
  with_pool([kbps](UploadPoolControl& p) { p.set_throttle(kbps); });
}

bool InstallerWorkerThread::has_upload_pool() {
  return with_pool([](UploadPoolControl&) {});
}

void InstallerWorkerThread::set_upload_pool(std::unique_ptr<UploadPoolControl> pool) {
  pool_lock_.acquire();
  pool_ = std::move(pool);
  pool_lock_.release();
}

void InstallerWorkerThread::clear_upload_pool() { release_upload_pool(); }

std::unique_ptr<UploadPoolControl> InstallerWorkerThread::release_upload_pool() {
  pool_lock_.acquire();
  std::unique_ptr<UploadPoolControl> gone = std::move(pool_);
  pool_lock_.release();
  return gone;
}

int InstallerWorkerThread::wait_answer() {
  waiting_answer_ = true;
  answer_gate_.acquire();
  waiting_answer_ = false;
  return answer_.load();
}

void InstallerWorkerThread::give_answer(int value) {
  answer_ = value;
  answer_gate_.release();
}

void InstallerWorkerThread::log(const std::string& text) {
  if (logger) logger(text);
}

}  // namespace tv
