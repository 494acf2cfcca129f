/*
 * Runs a cancel against the install context and starts the removal once no task is running. The
 * callback and the waiting flag live in a shared inbox, while work queued for the GUI thread
 * carries only a weak pointer to it. Destroying the adapter releases the inbox, and queued work
 * then finds nothing and returns.
 */
#include "wizard/rollback.h"

#include <wx/app.h>

#include "engine/install_context.h"

EngineRollback::EngineRollback(tv::InstallContext& ctx)
    : ctx_(ctx), inbox_(std::make_shared<Inbox>()), weak_inbox_(inbox_) {}

EngineRollback::~EngineRollback() = default;

void EngineRollback::pause() { ctx_.request_pause(); }
void EngineRollback::resume() { ctx_.request_resume(); }
void EngineRollback::abort() {
  ctx_.set_life_listener(this);
  ctx_.request_cancel();
}

bool EngineRollback::start_removal() { return ctx_.start_remove_installation(*this) != 0; }

bool EngineRollback::start(std::function<void(bool)> finished) {
  inbox_->finished = std::move(finished);
  ctx_.set_life_listener(this);
  if (ctx_.running_tasks() == 0) return start_removal();
  inbox_->waiting = true;  // the cancelled task's end starts it
  return true;
}

void EngineRollback::OnEnded(tv::TaskId, tv::EngineTask kind, bool,
                             const tv::TaskFindings& findings) {
  if (kind == tv::EngineTask::remove_installation) return;
  std::weak_ptr<Inbox> inbox = weak_inbox_;
  wxTheApp->CallAfter([this, inbox, findings] {
    // The lock must come before any use of ctx_ or start_removal(), since "this" may be gone when
    // it fails.
    auto in = inbox.lock();
    if (!in) return;
    // The cancelled task's findings (the removal starts from them), as a page would apply them.
    ctx_.apply(findings);
    if (!in->waiting) return;
    in->waiting = false;
    if (!start_removal() && in->finished) in->finished(false);
  });
}

void EngineRollback::OnRemovalResult(bool result) {
  std::weak_ptr<Inbox> inbox = weak_inbox_;
  wxTheApp->CallAfter([inbox, result] {
    if (auto in = inbox.lock())
      if (in->finished) in->finished(result);
  });
}
