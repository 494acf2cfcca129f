#include "engine/browser/thread_reaper.h"

#include "platform/sem_guard.h"

namespace tv {

ThreadReaper& ThreadReaper::instance() {
  static ThreadReaper reaper;
  return reaper;
}

ThreadReaper::~ThreadReaper() {
  {
    SemGuard hold(lock_);
    quitting_ = true;
  }
  adopted_.release();
  if (reaper_.joinable()) reaper_.join();
}

void ThreadReaper::adopt(std::thread thread) {
  if (!thread.joinable()) return;
  {
    SemGuard hold(lock_);
    threads_.push_back(std::move(thread));
    if (!reaper_.joinable()) reaper_ = std::thread([this] { run(); });
  }
  adopted_.release();
}

size_t ThreadReaper::pending() const {
  SemGuard hold(lock_);
  return threads_.size() + joining_;
}

bool ThreadReaper::started() const {
  SemGuard hold(lock_);
  return reaper_.joinable();
}

void ThreadReaper::run() {
  for (;;) {
    adopted_.acquire();
    std::thread next;
    {
      SemGuard hold(lock_);
      if (threads_.empty()) {
        if (quitting_) return;
        continue;
      }
      next = std::move(threads_.front());
      threads_.pop_front();
      ++joining_;
    }
    next.join();
    SemGuard hold(lock_);
    --joining_;
    if (threads_.empty() && joining_ == 0) {
      idle_.release(idle_waiters_);
      idle_waiters_ = 0;
    }
  }
}

void ThreadReaper::join_all() {
  {
    SemGuard hold(lock_);
    if (threads_.empty() && joining_ == 0) return;
    ++idle_waiters_;
  }
  idle_.acquire();
}

}  // namespace tv
