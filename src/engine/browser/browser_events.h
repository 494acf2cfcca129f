#pragma once
// What the folder browser's connections report, as plain values queued for the window. The
// workers only push; the window is woken once per batch (the wake runs on the pushing thread
// and must only post a call to the window's own thread) and drains without waiting.
#include <cstdint>
#include <deque>
#include <functional>
#include "platform/counting_semaphore.h"
#include <string>
#include <vector>

#include "transfer/listing_parser.h"
#include "transfer/transfer_result.h"

namespace tv {

// The window's handle for a tree position; the browser only carries it back.
using BrowserItem = std::uint64_t;

struct BrowserEvent {
  enum Kind {
    listed = 5001,     // item, path, entries
    connected = 5002,  // worker, ok, text (why not)
    created = 5003,    // item (the parent), path (the parent's), name
    failed = 5004,     // item, path, result, urgent, text
  };
  Kind kind = connected;
  int worker = -1;  // -1 the main connection, 0..3 the extra ones
  bool ok = false;
  BrowserItem item = 0;
  std::string path;
  std::vector<ListingEntry> entries;
  std::string name;
  TransferResult result;
  bool urgent = false;
  std::string text;
};

class BrowserEventQueue {
 public:
  void set_wake(std::function<void()> wake);
  // Wakes when the event lands in an empty queue: one wake per batch.
  void push(BrowserEvent e);
  // Takes every queued event at once, never waiting; false when there was none.
  bool drain(std::vector<BrowserEvent>& out);
  size_t size() const;

 private:
  mutable tv::counting_semaphore<1> lock_{1};
  std::function<void()> wake_;
  std::deque<BrowserEvent> events_;
};

}  // namespace tv
