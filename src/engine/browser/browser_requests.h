#pragma once
// The one request queue that the browser's connections share. The user's own requests (the
// folder they opened, a folder they create) go to the front, prefetches to the back; each
// queued request opens the pending gate once, and stopping opens it once per waiting worker.
#include <deque>
#include <optional>
#include "platform/counting_semaphore.h"
#include <string>

#include "engine/browser/browser_events.h"

namespace tv {

struct BrowserRequest {
  enum Kind { list, make_folder };
  Kind kind = list;
  std::string path;  // the folder to list, or the parent of the new one
  std::string name;  // make_folder: the new folder's name
  BrowserItem item = 0;
  bool urgent = false;
};

class BrowserRequestQueue {
 public:
  void push(BrowserRequest request);
  // Waits for a request or a wake; none when woken without one.
  std::optional<BrowserRequest> wait_take();
  // Lets `waiters` blocked (or about to block) in wait_take return.
  void wake(int waiters);
  // Drops every request and leftover wake; only while no worker waits.
  void reset();
  size_t size() const;

 private:
  mutable tv::counting_semaphore<1> lock_{1};
  tv::counting_semaphore<> pending_{0};
  std::deque<BrowserRequest> requests_;
};

}  // namespace tv
