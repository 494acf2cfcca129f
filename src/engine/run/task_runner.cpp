#include "engine/run/task_runner.h"

#include <algorithm>

namespace tv {

TaskRunner::~TaskRunner() { stop_all(); }

void TaskRunner::stop_all() {
  for (auto& t : owned_) t->delete_and_wait();
  owned_.clear();
}

void TaskRunner::reap_ended() {
  std::erase_if(owned_, [](const std::unique_ptr<InstallerWorkerThread>& t) {
    if (!t->ended()) return false;
    t->join();
    return true;
  });
}

TaskId TaskRunner::start(std::unique_ptr<InstallerWorkerThread> thread) {
  reap_ended();
  thread->runner = this;
  thread->set_id(++last_id_);
  if (!thread->life_listener) thread->life_listener = &relay_;
  // Listed before it runs, so that a task ending at once cannot leave a stale entry behind.
  list_lock_.acquire();
  running_.push_back(thread.get());
  list_lock_.release();
  if (!thread->create_and_run()) {
    remove(thread.get());
    return 0;
  }
  const TaskId id = thread->id();
  owned_.push_back(std::move(thread));
  return id;
}

void TaskRunner::remove(InstallerWorkerThread* thread) {
  list_lock_.acquire();
  std::erase(running_, thread);
  list_lock_.release();
}

// The list lock is held while a request reaches the thread, so that the thread cannot leave
// the list (and be destroyed) in between; none of the requests waits for the thread.
void TaskRunner::request_pause() {
  list_lock_.acquire();
  if (!running_.empty()) running_.back()->Pause();
  list_lock_.release();
}

void TaskRunner::request_resume() {
  list_lock_.acquire();
  if (!running_.empty()) running_.back()->Resume();
  list_lock_.release();
}

void TaskRunner::request_cancel() {
  list_lock_.acquire();
  if (!running_.empty()) running_.back()->abort();
  list_lock_.release();
}

void TaskRunner::request_cancel(TaskId task) {
  list_lock_.acquire();
  for (auto* t : running_)
    if (t->id() == task) t->abort();
  list_lock_.release();
}

bool TaskRunner::answer(QuestionId question, int value) {
  bool taken = false;
  list_lock_.acquire();
  for (auto* t : running_)
    if (t->id() == question.task) taken = t->give_answer(question.number, value);
  list_lock_.release();
  return taken;
}

void TaskRunner::speed_hint(int kbps) {
  list_lock_.acquire();
  for (auto* t : running_) t->speed_hint(kbps);
  list_lock_.release();
}

bool TaskRunner::is_running(TaskId task) {
  list_lock_.acquire();
  const bool found = std::any_of(running_.begin(), running_.end(),
                                 [task](const InstallerWorkerThread* t) { return t->id() == task; });
  list_lock_.release();
  return found;
}

size_t TaskRunner::running_count() {
  list_lock_.acquire();
  const size_t n = running_.size();
  list_lock_.release();
  return n;
}

}  // namespace tv
