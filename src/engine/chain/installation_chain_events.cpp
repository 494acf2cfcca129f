#include "engine/chain/installation_chain_events.h"

#include "engine/chain/installation_chain.h"
#include "engine/run/worker_thread.h"

namespace tv {

void ChainEventQueue::set_wake(std::function<void()> wake) {
  lock_.acquire();
  wake_ = std::move(wake);
  lock_.release();
}

void ChainEventQueue::set_tap(std::function<void(const ChainEvent&)> tap) {
  lock_.acquire();
  tap_ = std::move(tap);
  lock_.release();
}

namespace {

// The reports a front end may act on at once, before the task's end: they carry its findings
// (a failure message needs the capabilities, the next loader route the client-route flag).
// The ended report is given its findings by the task itself.
bool carries_findings(const ChainReport& r) {
  return !std::holds_alternative<StatusReport>(r) && !std::holds_alternative<ProgressReport>(r) &&
         !std::holds_alternative<CheckStepReport>(r) && !std::holds_alternative<PausedReport>(r) &&
         !std::holds_alternative<EndedReport>(r);
}

}  // namespace

void ChainEventQueue::push(ChainEvent e) {
  if (e.task == 0) e.task = current_task_id();
  if (carries_findings(e.what))
    if (const TaskFindings* found = current_findings()) e.findings = *found;
  std::function<void()> wake;
  std::function<void(const ChainEvent&)> tap;
  std::optional<ChainEvent> tapped;
  std::ptrdiff_t queued = 0;
  lock_.acquire();
  if (tap_) {
    tap = tap_;
    tapped = e;
  }
  if (e.is<ProgressReport>()) {
    progress_ = std::move(e);
  } else {
    if (events_.empty()) wake = wake_;
    // The figures so far go first: a stage's last progress is never shown after its end.
    if (progress_) {
      events_.push_back(std::move(*progress_));
      progress_.reset();
      ++queued;
    }
    events_.push_back(std::move(e));
    ++queued;
  }
  lock_.release();
  if (queued > 0) queued_.release(queued);
  if (wake) wake();
  if (tap) tap(*tapped);
}

bool ChainEventQueue::drain(std::vector<ChainEvent>& out) {
  out.clear();
  lock_.acquire();
  out.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  const size_t queued = out.size();
  if (progress_) {
    out.push_back(std::move(*progress_));
    progress_.reset();
  }
  lock_.release();
  // The gate's count is only a hint for pop; a stale one makes a pop look once more.
  for (size_t i = 0; i < queued; ++i)
    if (!queued_.try_acquire()) break;
  return !out.empty();
}

bool ChainEventQueue::pop(ChainEvent& out, std::chrono::milliseconds timeout) {
  // Progress does not open the gate: when nothing else came in time, the figures are due.
  (void)queued_.try_acquire_for(timeout);
  lock_.acquire();
  bool any = true;
  if (!events_.empty()) {
    out = std::move(events_.front());
    events_.pop_front();
  } else if (progress_) {
    out = std::move(*progress_);
    progress_.reset();
  } else {
    any = false;
  }
  lock_.release();
  return any;
}

void ChainEventQueue::clear() {
  lock_.acquire();
  const size_t n = events_.size();
  events_.clear();
  progress_.reset();
  lock_.release();
  // A gate count left over from a racing push only makes a later pop return false once.
  for (size_t i = 0; i < n; ++i)
    if (!queued_.try_acquire()) break;
}

namespace {

ChainEvent make(ChainReport what, TaskId task = 0) {
  ChainEvent e;
  e.task = task;
  e.what = std::move(what);
  return e;
}

}  // namespace

void ChainEventQueue::OnStatus(Status code) { push(make(StatusReport{code})); }

void ChainEventQueue::OnProgress(ProgressCategory category, int64_t file_done, int64_t overall_done,
                                 int64_t file_size, int64_t overall_total, int64_t bytes_this_run,
                                 const std::string& file_name, int file_index, int file_count) {
  push(make(ProgressReport{category, file_done, overall_done, file_size, overall_total, bytes_this_run,
                           file_name, file_index, file_count}));
}

void ChainEventQueue::OnDone(Completion code, const std::string& text) {
  push(make(DoneReport{code, text}));
}

void ChainEventQueue::OnError(ErrorCode code, const std::string& text, bool offer_report,
                              bool is_question, int link) {
  push(make(ErrorReport{code, text, offer_report, is_question, link,
                        is_question ? next_question_id() : QuestionId{}}));
}

void ChainEventQueue::OnCheckStep(CheckStep code) { push(make(CheckStepReport{code})); }

void ChainEventQueue::OnWebResult(bool ok) { push(make(WebResultReport{ok})); }

void ChainEventQueue::OnCheckFailed(long response_code, TransferResult result, CheckFailure kind,
                                    const std::string& text) {
  push(make(CheckFailedReport{response_code, std::move(result), kind, text}));
}

void ChainEventQueue::OnPrepared() { push(make(PreparedReport{})); }

void ChainEventQueue::OnRemovalResult(bool result) { push(make(RemovalDoneReport{result})); }

void ChainEventQueue::OnPaused(TaskId task) { push(make(PausedReport{}, task)); }

void ChainEventQueue::OnEnded(TaskId task, EngineTask kind, bool cancelled,
                              const TaskFindings& findings) {
  ChainEvent e = make(EndedReport{kind, cancelled}, task);
  e.findings = findings;
  push(std::move(e));
}

bool deliver(InstallationChain& chain, const ChainEvent& e) {
  if (e.is<EndedReport>()) {
    chain.on_task_ended(e.task);
    return true;
  }
  if (!e.is<StatusReport>() && !e.is<ProgressReport>() && !e.is<DoneReport>() && !e.is<ErrorReport>())
    return false;
  // What a task the chain has left behind (cancelled, replaced) still reports is no news.
  if (!chain.is_current(e.task)) return true;
  if (const auto* s = std::get_if<StatusReport>(&e.what)) chain.on_status(s->code);
  else if (const auto* p = std::get_if<ProgressReport>(&e.what)) chain.on_progress(*p);
  else if (const auto* d = std::get_if<DoneReport>(&e.what)) chain.on_done(d->code, d->text);
  else if (const auto* r = std::get_if<ErrorReport>(&e.what))
    chain.on_error(r->code, r->text, r->offer_report, r->is_question, r->link, r->question);
  return true;
}

}  // namespace tv
