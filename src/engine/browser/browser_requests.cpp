#include "engine/browser/browser_requests.h"

#include "platform/sem_guard.h"

namespace tv {

void BrowserRequestQueue::push(BrowserRequest request) {
  {
    SemGuard hold(lock_);
    if (request.urgent)
      requests_.push_front(std::move(request));
    else
      requests_.push_back(std::move(request));
  }
  pending_.release();
}

std::optional<BrowserRequest> BrowserRequestQueue::wait_take() {
  pending_.acquire();
  SemGuard hold(lock_);
  if (requests_.empty()) return std::nullopt;
  BrowserRequest r = std::move(requests_.front());
  requests_.pop_front();
  return r;
}

void BrowserRequestQueue::wake(int waiters) {
  if (waiters > 0) pending_.release(waiters);
}

void BrowserRequestQueue::reset() {
  SemGuard hold(lock_);
  requests_.clear();
  while (pending_.try_acquire()) {
  }
}

size_t BrowserRequestQueue::size() const {
  SemGuard hold(lock_);
  return requests_.size();
}

}  // namespace tv
