#include "ui/common/page_events.h"

#include <vector>

#include "engine/run/install_context.h"

struct PageEvents::Link {
  Handler handler;
  tv::ChainEventQueue* queue = nullptr;
  tv::InstallContext* ctx = nullptr;
  bool alive = true;
  bool draining = false;

  // A handler may ask the user in a modal loop, in which the next wake arrives: that one
  // leaves the reports queued for the loop below, so they are handled after the current one.
  void drain() {
    if (draining) return;
    draining = true;
    std::vector<tv::ChainEvent> batch;
    while (alive && queue->drain(batch))
      for (const tv::ChainEvent& e : batch) {
        if (!alive) break;
        // What the task found is the context's before the page acts on the report, whether
        // or not the page still waits for that task.
        ctx->apply(e.findings);
        handler(e);
      }
    draining = false;
  }
};

PageEvents::PageEvents(tv::InstallContext& ctx, Handler handler)
    : queue_(std::make_shared<tv::ChainEventQueue>()), link_(std::make_shared<Link>()) {
  link_->handler = std::move(handler);
  link_->queue = queue_.get();
  link_->ctx = &ctx;
  ctx.tasks().keep_listener(queue_);
  queue_->set_wake(gui_.poster([link = link_] { link->drain(); }));
}

// A drain under way holds the link: it stops before the next report.
PageEvents::~PageEvents() { link_->alive = false; }

void PageEvents::close() {
  link_->alive = false;
  gui_.cut();
}

void PageEvents::drain_now() {
  std::shared_ptr<Link> hold = link_;
  hold->drain();
}
