#include "engine/chain/installation_chain_events.h"

#include "engine/chain/installation_chain.h"
#include "engine/run/worker_thread.h"

namespace tv {

void ChainEventQueue::set_wake(std::function<void()> wake) {
  lock_.acquire();
  wake_ = std::move(wake);
  lock_.release();
}

namespace {

// The reports a front end may act on at once, before the task's end: they carry its findings
// (a failure message needs the capabilities, the next loader route the client-route flag).
bool carries_findings(ChainEvent::Kind kind) {
  switch (kind) {
    case ChainEvent::status:
    case ChainEvent::progress:
    case ChainEvent::check_step:
    case ChainEvent::paused:
    case ChainEvent::ended: return false;  // "ended" is given its findings by the task itself
    default: return true;
  }
}

}  // namespace

void ChainEventQueue::push(ChainEvent e) {
  if (e.task == 0) e.task = current_task_id();
  if (carries_findings(e.kind))
    if (const TaskFindings* found = current_findings()) e.findings = *found;
  lock_.acquire();
  const bool first = events_.empty();
  events_.push_back(std::move(e));
  std::function<void()> wake = first ? wake_ : nullptr;
  lock_.release();
  queued_.release();
  if (wake) wake();
}

bool ChainEventQueue::drain(std::vector<ChainEvent>& out) {
  out.clear();
  lock_.acquire();
  out.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  lock_.release();
  // The gate's count is only a hint for pop; a stale one makes a pop look once more.
  for (size_t i = 0; i < out.size(); ++i)
    if (!queued_.try_acquire()) break;
  return !out.empty();
}

bool ChainEventQueue::pop(ChainEvent& out, std::chrono::milliseconds timeout) {
  if (!queued_.try_acquire_for(timeout)) return false;
  lock_.acquire();
  const bool any = !events_.empty();
  if (any) {
    out = std::move(events_.front());
    events_.pop_front();
  }
  lock_.release();
  return any;
}

void ChainEventQueue::clear() {
  lock_.acquire();
  const size_t n = events_.size();
  events_.clear();
  lock_.release();
  // A gate count left over from a racing push only makes a later pop return false once.
  for (size_t i = 0; i < n; ++i)
    if (!queued_.try_acquire()) break;
}

namespace {

ChainEvent make(ChainEvent::Kind kind, std::string text = {}) {
  ChainEvent e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

}  // namespace

void ChainEventQueue::OnStatus(Status code) {
  ChainEvent e = make(ChainEvent::status);
  e.state = code;
  push(std::move(e));
}

void ChainEventQueue::OnProgress(ProgressCategory category, int64_t file_done, int64_t overall_done,
                                 int64_t file_size, int64_t overall_total, int64_t bytes_this_run,
                                 const std::string& file_name, int file_index, int file_count) {
  ChainEvent e = make(ChainEvent::progress);
  e.report = ProgressReport{category,  file_done, overall_done, file_size, overall_total,
                            bytes_this_run, file_name, file_index, file_count};
  push(std::move(e));
}

void ChainEventQueue::OnDone(Completion code, const std::string& text) {
  ChainEvent e = make(ChainEvent::done, text);
  e.completion = code;
  push(std::move(e));
}

void ChainEventQueue::OnError(ErrorCode code, const std::string& text, bool offer_report,
                              bool is_question, int link) {
  ChainEvent e = make(ChainEvent::error, text);
  e.error_code = code;
  e.offer_report = offer_report;
  e.is_question = is_question;
  if (is_question) e.question = next_question_id();
  e.link = link;
  push(std::move(e));
}

void ChainEventQueue::OnCheckStep(CheckStep code) {
  ChainEvent e = make(ChainEvent::check_step);
  e.step = code;
  push(std::move(e));
}

void ChainEventQueue::OnWebResult(bool ok) {
  ChainEvent e = make(ChainEvent::web_result);
  e.ok = ok;
  push(std::move(e));
}

void ChainEventQueue::OnCheckFailed(long response_code, TransferResult result, CheckFailure kind,
                                    const std::string& text) {
  ChainEvent e = make(ChainEvent::check_failed, text);
  e.failure = kind;
  e.response_code = response_code;
  e.result = result;
  push(std::move(e));
}

void ChainEventQueue::OnPrepared() { push(make(ChainEvent::prepared)); }

void ChainEventQueue::OnRemovalResult(bool result) {
  ChainEvent e = make(ChainEvent::removal_done);
  e.ok = result;
  push(std::move(e));
}

void ChainEventQueue::OnPaused(TaskId task) {
  ChainEvent e = make(ChainEvent::paused);
  e.task = task;
  push(std::move(e));
}

void ChainEventQueue::OnEnded(TaskId task, EngineTask kind, bool cancelled,
                              const TaskFindings& findings) {
  ChainEvent e = make(ChainEvent::ended);
  e.task = task;
  e.ended_task = kind;
  e.cancelled = cancelled;
  e.findings = findings;
  push(std::move(e));
}

bool deliver(InstallationChain& chain, const ChainEvent& e) {
  switch (e.kind) {
    case ChainEvent::ended: chain.on_task_ended(e.task); return true;
    case ChainEvent::status:
    case ChainEvent::progress:
    case ChainEvent::done:
    case ChainEvent::error: break;
    default: return false;
  }
  // What a task the chain has left behind (cancelled, replaced) still reports is no news.
  if (!chain.is_current(e.task)) return true;
  switch (e.kind) {
    case ChainEvent::status: chain.on_status(e.state); break;
    case ChainEvent::progress: chain.on_progress(e.report); break;
    case ChainEvent::done: chain.on_done(e.completion, e.text); break;
    default: chain.on_error(e.error_code, e.text, e.offer_report, e.is_question, e.link, e.question); break;
  }
  return true;
}

}  // namespace tv
