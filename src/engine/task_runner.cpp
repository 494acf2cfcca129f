/*
 * Keeps two lists of the same threads: owned_ holds each object until it has ended and been
 * joined, running_ holds plain pointers for the pause, abort and answer calls. A started thread
 * enters both, remove takes it out of running_, and reap_ended frees it later. list_lock_ guards
 * running_ alone, so owned_ must stay with one thread.
 */
#include "engine/task_runner.h"

#include <algorithm>

namespace tv {

TaskRunner::~TaskRunner() {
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

bool TaskRunner::start(std::unique_ptr<InstallerWorkerThread> thread) {
  reap_ended();
  thread->runner = this;
  // Listed before it runs, so that a task ending at once cannot leave a stale entry behind.
  list_lock_.acquire();
  running_.push_back(thread.get());
  list_lock_.release();
  if (!thread->create_and_run()) {
    // The thread object dies when start returns, so its pointer must leave the list first.
    remove(thread.get());
    return false;
  }
  owned_.push_back(std::move(thread));
  return true;
}

void TaskRunner::remove(InstallerWorkerThread* thread) {
  list_lock_.acquire();
  std::erase(running_, thread);
  list_lock_.release();
}

InstallerWorkerThread* TaskRunner::newest() {
  list_lock_.acquire();
  // The pointer is used after the lock is released. That holds because thread objects are freed on
  // the controlling thread, so call this from there.
  InstallerWorkerThread* t = running_.empty() ? nullptr : running_.back();
  list_lock_.release();
  return t;
}

void TaskRunner::pause_current() {
  if (auto* t = newest()) t->Pause();
}

void TaskRunner::resume_current() {
  if (auto* t = newest()) t->Resume();
}

void TaskRunner::abort_current() {
  if (auto* t = newest()) t->abort();
  reap_ended();
}

void TaskRunner::answer_tasks(int value) {
  list_lock_.acquire();
  for (auto* t : running_) t->give_answer(value);
  list_lock_.release();
}

void TaskRunner::speed_hint(int kbps) {
  list_lock_.acquire();
  for (auto* t : running_) t->speed_hint(kbps);
  list_lock_.release();
}

size_t TaskRunner::running_count() {
  list_lock_.acquire();
  const size_t n = running_.size();
  list_lock_.release();
  return n;
}

}  // namespace tv
