#pragma once
// Engine reports turned into plain events queued for one front end. Workers only push; the
// front end drains (a window, woken once per batch) or pops (the console) and hands each event
// to the chain or to the page that waits for it. Every event names its task. Progress is not
// queued per chunk: the newest report waits in one slot, which the front end pulls when it
// redraws, and which goes into the queue ahead of any later report.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include "platform/counting_semaphore.h"
#include <string>
#include <variant>
#include <vector>

#include "engine/model/engine_codes.h"
#include "engine/chain/installation_chain_progress.h"
#include "engine/model/listeners.h"

namespace tv {

class InstallationChain;

// One type per report (ProgressReport is the progress display's own).
struct StatusReport {
  Status code{};
};
struct DoneReport {
  Completion code{};
  std::string text;
};
struct ErrorReport {
  ErrorCode code{};
  std::string text;
  bool offer_report = false, is_question = false;
  int link = -1;
  QuestionId question;  // a question's, for answer()
};
struct CheckStepReport {
  CheckStep step{};
};
struct WebResultReport {
  bool passed = false;
};
struct CheckFailedReport {
  long response_code = 0;
  TransferResult result;
  CheckFailure failure = CheckFailure::connection;
  std::string text;
};
struct PreparedReport {};
struct RemovalDoneReport {
  bool removed = false;
};
struct PausedReport {};
// Always the task's last report.
struct EndedReport {
  EngineTask kind{};
  bool cancelled = false;  // after a cancel request
};

using ChainReport = std::variant<StatusReport, ProgressReport, DoneReport, ErrorReport, CheckStepReport,
                                 WebResultReport, CheckFailedReport, PreparedReport, RemovalDoneReport,
                                 PausedReport, EndedReport>;

struct ChainEvent {
  TaskId task = 0;
  // What the task had found when it reported this (results and the ended report only). The
  // front end applies it before acting on the event: InstallContext::apply.
  TaskFindings findings;
  ChainReport what;

  template <class Report>
  bool is() const { return std::holds_alternative<Report>(what); }
};

class ChainEventQueue : public EngineListener,
                        public CheckListener,
                        public RemovalListener,
                        public TaskLifeListener {
 public:
  // EngineListener
  void OnStatus(Status code) override;
  void OnProgress(ProgressCategory category, int64_t file_done, int64_t overall_done, int64_t file_size,
                  int64_t overall_total, int64_t bytes_this_run, const std::string& file_name,
                  int file_index, int file_count) override;
  void OnDone(Completion code, const std::string& text) override;
  void OnError(ErrorCode code, const std::string& text, bool offer_report, bool is_question,
               int link) override;
  // CheckListener
  void OnCheckStep(CheckStep code) override;
  void OnWebResult(bool ok) override;
  void OnCheckFailed(long response_code, TransferResult result, CheckFailure kind,
                     const std::string& text) override;
  void OnPrepared() override;
  // RemovalListener
  void OnRemovalResult(bool result) override;
  // TaskLifeListener
  void OnPaused(TaskId task) override;
  void OnEnded(TaskId task, EngineTask kind, bool cancelled, const TaskFindings& findings) override;

  // Called from the pushing thread when an event arrives in an empty queue: one wake per
  // batch, which a window turns into one call on its own thread that drains the queue. A
  // progress report alone wakes nobody.
  void set_wake(std::function<void()> wake);
  // Called on the reporting thread with each report once it is queued: a test holds a task
  // at a chosen report with it (the front end sees progress only when it pulls).
  void set_tap(std::function<void(const ChainEvent&)> tap);
  // Takes every queued event at once, then the waiting progress report, never waiting; false
  // when there was none.
  bool drain(std::vector<ChainEvent>& out);
  // The next queued event, waiting up to `timeout` for one; else the waiting progress report;
  // false when there was neither.
  bool pop(ChainEvent& out, std::chrono::milliseconds timeout);
  // Drops what is queued, and the waiting progress report.
  void clear();
  // Stamps the event with the task of the pushing thread when it names none, and a result
  // event with what that task has found so far.
  void push(ChainEvent e);

 private:
  std::function<void()> wake_;
  std::function<void(const ChainEvent&)> tap_;
  tv::counting_semaphore<1> lock_{1};
  tv::counting_semaphore<> queued_{0};  // gate: one release per queued event
  std::deque<ChainEvent> events_;
  // The newest progress report of whichever task reported last; it replaces the one before.
  std::optional<ChainEvent> progress_;
};

// Hands an engine event (status, progress, done, error) to the chain, and a task's end; false
// for other reports.
bool deliver(InstallationChain& chain, const ChainEvent& e);

}  // namespace tv
