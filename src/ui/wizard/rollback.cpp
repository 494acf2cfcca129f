/*
 * Carries out a cancel as requests to the task runner: abort() cancels the running task, then
 * start() launches the removal at once or leaves waiting_ set for OnEnded to launch it. The
 * listener callbacks only post their work through to_gui_, which keeps finished_ and waiting_ on
 * the GUI thread.
 */
#include "ui/wizard/rollback.h"

#include "engine/run/install_context.h"

EngineRollback::EngineRollback(tv::InstallContext& ctx)
    : ctx_(ctx), to_gui_(gui_.handle()) {}

EngineRollback::~EngineRollback() = default;

void EngineRollback::pause() { ctx_.tasks().request_pause(); }
void EngineRollback::resume() { ctx_.tasks().request_resume(); }
void EngineRollback::abort() {
  // Listening starts before the cancel request, so the end of a task that stops quickly is still
  // heard.
  ctx_.tasks().set_life_listener(this);
  ctx_.tasks().request_cancel();
}

bool EngineRollback::start_removal() { return ctx_.tasks().start_remove_installation(*this) != 0; }

bool EngineRollback::start(std::function<void(bool)> finished) {
  finished_ = std::move(finished);
  ctx_.tasks().set_life_listener(this);
  if (ctx_.tasks().running_tasks() == 0) return start_removal();
  waiting_ = true;  // the cancelled task's end starts it
  return true;
}

void EngineRollback::OnEnded(tv::TaskId, tv::EngineTask kind, bool,
                             const tv::TaskFindings& findings) {
  if (kind == tv::EngineTask::remove_installation) return;
  to_gui_.post([this, findings] {
    // The cancelled task's findings (the removal starts from them), as a page would apply them.
    ctx_.apply(findings);
    if (!waiting_) return;
    // Cleared first, so that a later task end cannot start a second removal.
    waiting_ = false;
    if (!start_removal() && finished_) finished_(false);
  });
}

void EngineRollback::OnRemovalResult(bool result) {
  to_gui_.post([this, result] {
    if (finished_) finished_(result);
  });
}
