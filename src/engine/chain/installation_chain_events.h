#pragma once
// Engine reports turned into plain events queued for one front end. Workers only push; the
// front end drains (a window, woken once per batch) or pops (the console) and hands each event
// to the chain or to the page that waits for it. Every event names its task.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <semaphore>
#include <string>
#include <vector>

#include "engine/model/engine_codes.h"
#include "engine/chain/installation_chain_progress.h"
#include "engine/model/listeners.h"

namespace tv {

class InstallationChain;

struct ChainEvent {
  enum Kind {
    status,        // state
    progress,      // report
    done,          // completion, text
    error,         // error_code, text, offer_report, is_question, link
    check_step,    // step
    web_result,    // ok
    check_failed,  // failure, response_code, result, text
    prepared,
    removal_done,  // ok
    paused,
    ended,         // ended_task, cancelled; always the task's last event
  };
  Kind kind = status;
  TaskId task = 0;
  // Set on a question (an error with is_question): what answer() takes.
  QuestionId question;
  EngineTask ended_task{};
  CheckFailure failure = CheckFailure::connection;  // check_failed
  Status state{};
  Completion completion{};
  ErrorCode error_code{};
  CheckStep step{};
  TransferResult result;
  long response_code = 0;
  std::string text;
  bool offer_report = false, is_question = false, ok = false;
  bool cancelled = false;  // ended: after a cancel request
  int link = -1;
  ProgressReport report;
  // What the task had found when it reported this (results and the "ended" event only; empty
  // on status, progress, check steps and pauses). The front end applies it before acting on
  // the event: InstallContext::apply.
  TaskFindings findings;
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
  // batch, which a window turns into one call on its own thread that drains the queue.
  void set_wake(std::function<void()> wake);
  // Takes every queued event at once, never waiting; false when there was none.
  bool drain(std::vector<ChainEvent>& out);
  // Next event, waiting up to `timeout`; false when none came.
  bool pop(ChainEvent& out, std::chrono::milliseconds timeout);
  // Drops what is queued.
  void clear();
  // Stamps the event with the task of the pushing thread when it names none, and a result
  // event with what that task has found so far.
  void push(ChainEvent e);

 private:
  std::function<void()> wake_;
  std::counting_semaphore<1> lock_{1};
  std::counting_semaphore<> queued_{0};  // gate: one release per pushed event
  std::deque<ChainEvent> events_;
};

// Hands an engine event (status, progress, done, error) to the chain; false for other kinds.
bool deliver(InstallationChain& chain, const ChainEvent& e);

}  // namespace tv
