#include "engine/run/worker_thread.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "engine/run/task_runner.h"
#include "transfer/transfer_switches.h"

namespace tv {

namespace {
thread_local TaskId t_task = 0;
thread_local InstallerWorkerThread* t_worker = nullptr;
}  // namespace

TaskId current_task_id() { return t_task; }
void adopt_task(TaskId task) { t_task = task; }
QuestionId next_question_id() {
  return t_worker ? QuestionId{t_worker->id(), t_worker->questions_asked() + 1} : QuestionId{};
}
const TaskFindings* current_findings() { return t_worker ? &t_worker->state().findings() : nullptr; }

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
}

void PausableThread::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PausableThread::request_stop() {
  stop_ = true;
  open_gates();
  if (paused_) PausableThread::Resume();
}

void PausableThread::delete_and_wait() {
  request_stop();
  join();
}

// The worker only holds the run token for an instant at a checkpoint, so taking it here
// never waits on the work itself; the worker stops at its next checkpoint and says so.
void PausableThread::Pause() {
  if (paused_ || ended_) return;
  run_token_.acquire();
  pause_reported_ = false;
  paused_ = true;
}

void PausableThread::Resume() {
  if (!paused_.exchange(false)) return;
  run_token_.release();
}

bool PausableThread::keep_going() {
  if (stop_) return false;
  if (!paused_) return true;
  if (!pause_reported_.exchange(true)) on_pause_reached();
  run_token_.acquire();
  run_token_.release();
  return !stop_;
}

InstallerWorkerThread::InstallerWorkerThread(EngineTask task, Body body)
    : task_(task), body_(std::move(body)) {}

InstallerWorkerThread::~InstallerWorkerThread() {
  // The thread must end before the members it uses go.
  delete_and_wait();
}

void InstallerWorkerThread::Entry() {
  // Requests made by the task end when it is cancelled, even while a server keeps silent.
  set_thread_stop_check(
      [](const void* self) { return static_cast<const InstallerWorkerThread*>(self)->TestDestroy(); },
      this);
  t_task = id_;
  t_worker = this;
  if (body_) body_(*this);
  set_thread_stop_check(nullptr, nullptr);
}

void InstallerWorkerThread::OnExit() {
  // Reported while still listed: a front end that stops once no task runs and nothing is
  // queued must not miss the result.
  if (task_ == EngineTask::remove_installation && removal_listener)
    removal_listener->OnRemovalResult(result);
  if (life_listener)
    life_listener->OnEnded(id_, task_, TestDestroy() || cancelled_.load(), state_.findings());
  t_task = 0;
  t_worker = nullptr;
  if (runner) runner->remove(this);
}

void InstallerWorkerThread::on_pause_reached() {
  if (life_listener) life_listener->OnPaused(id_);
}

void InstallerWorkerThread::open_gates() { answer_gate_.release(); }

template <class F>
bool InstallerWorkerThread::with_pool(F&& f) {
  pool_lock_.acquire();
  const bool has = pool_ != nullptr;
  if (has) f(*pool_);
  pool_lock_.release();
  return has;
}

// One token per task: the thread and every connection of its pool hold on it, whether the
// pool existed when the request came or not.
void InstallerWorkerThread::Pause() {
  PausableThread::Pause();
  // The thread itself waits inside the pool's job and reaches no checkpoint; the connections
  // stop at their next block, so the pause has taken hold for the page.
  if (has_upload_pool() && claim_pause_report()) on_pause_reached();
}

void InstallerWorkerThread::abort() {
  cancelled_ = true;
  request_stop();
  with_pool([](UploadPoolControl& p) { p.cancel(); });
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
  // A cancel that came before the pool did is not lost on it.
  if (pool_ && TestDestroy()) pool_->cancel();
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
  const int number = ++asked_;
  for (;;) {
    if (TestDestroy()) return answer_cancel;
    answer_lock_.acquire();
    const bool mine = answered_ == number;
    const int value = answer_;
    answer_lock_.release();
    if (mine) return value;
    answer_gate_.acquire();
  }
}

bool InstallerWorkerThread::give_answer(int number, int value) {
  answer_lock_.acquire();
  // The question being asked, or the one whose report is out before its wait began.
  const int asked = asked_.load();
  const bool fits = (number == asked || number == asked + 1) && number > answered_;
  if (fits) {
    answered_ = number;
    answer_ = value;
  }
  answer_lock_.release();
  if (fits) answer_gate_.release();
  return fits;
}

void InstallerWorkerThread::give_answer(int value) {
  answer_lock_.acquire();
  const int number = std::max(asked_.load(), answered_ + 1);
  answer_lock_.release();
  give_answer(number, value);
}

void InstallerWorkerThread::log(const std::string& text) {
  if (logger) logger(text);
}

TransferProgress& InstallerWorkerThread::own_progress(ProgressCategory category, Status begin,
                                                      Completion finish, bool download,
                                                      bool single_file) {
  if (!own_progress_) {
    own_progress_ =
        std::make_unique<TransferProgress>(category, begin, finish, download, single_file);
    own_progress_->listener = reports_;
    own_progress_->thread = this;
  }
  return *own_progress_;
}

}  // namespace tv
