#include "engine/browser/browser_events.h"

#include "platform/sem_guard.h"

namespace tv {

void BrowserEventQueue::set_wake(std::function<void()> wake) {
  SemGuard hold(lock_);
  wake_ = std::move(wake);
}

void BrowserEventQueue::push(BrowserEvent e) {
  std::function<void()> wake;
  {
    SemGuard hold(lock_);
    if (events_.empty()) wake = wake_;
    events_.push_back(std::move(e));
  }
  // Outside the lock: the wake may post to another thread that drains at once.
  if (wake) wake();
}

bool BrowserEventQueue::drain(std::vector<BrowserEvent>& out) {
  out.clear();
  SemGuard hold(lock_);
  out.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return !out.empty();
}

size_t BrowserEventQueue::size() const {
  SemGuard hold(lock_);
  return events_.size();
}

}  // namespace tv
