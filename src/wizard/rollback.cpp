#include "wizard/rollback.h"

#include <wx/app.h>

#include "engine/install_context.h"

EngineRollback::EngineRollback(tv::InstallContext& ctx)
    : ctx_(ctx), inbox_(std::make_shared<Inbox>()), weak_inbox_(inbox_) {}

EngineRollback::~EngineRollback() = default;

void EngineRollback::pause() { ctx_.pause_current(); }
void EngineRollback::resume() { ctx_.resume_current(); }
void EngineRollback::abort() { ctx_.abort_current(); }

bool EngineRollback::start(std::function<void(bool)> finished) {
  inbox_->finished = std::move(finished);
  return ctx_.start_remove_installation(*this);
}

void EngineRollback::OnRemovalResult(bool result) {
  std::weak_ptr<Inbox> inbox = weak_inbox_;
  wxTheApp->CallAfter([inbox, result] {
    if (auto in = inbox.lock())
      if (in->finished) in->finished(result);
  });
}
