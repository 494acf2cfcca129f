#pragma once
// A page's engine reports, on the GUI thread. Tasks report into a queue that the install
// context keeps until its tasks have stopped; the first report of a batch wakes the page with
// one call on the GUI thread, which hands every queued report to the page in order. Progress
// wakes nobody: only the newest report is kept, handed over with the next batch or drain_now.
// Once the page is gone its reports go nowhere. What a report says the task found is applied
// to the context (InstallContext::apply) before the page sees the report.
#include <functional>
#include <memory>

#include "engine/chain/installation_chain_events.h"
#include "ui/common/gui_link.h"

namespace tv {
class InstallContext;
}

class PageEvents {
 public:
  using Handler = std::function<void(const tv::ChainEvent&)>;
  PageEvents(tv::InstallContext& ctx, Handler handler);
  ~PageEvents();
  PageEvents(const PageEvents&) = delete;
  PageEvents& operator=(const PageEvents&) = delete;

  // What the page hands to the engine: the current EngineListener, a check task's
  // CheckListener, the removal's RemovalListener. It hears the life of the tasks (paused,
  // ended) while it is the current listener.
  tv::ChainEventQueue& listener() { return *queue_; }
  // Hands over what is queued now, and the newest progress. The wake's call runs when the GUI
  // thread is idle, which a busy display may put off for a few hundred milliseconds; a page
  // that shows progress drains on its redraw timer.
  void drain_now();
  // From now on the page hears nothing: what is queued and what comes later goes nowhere.
  void close();

 private:
  struct Link;
  std::shared_ptr<tv::ChainEventQueue> queue_;
  std::shared_ptr<Link> link_;  // the drain's state, held by a drain under way
  GuiLink gui_;
};
