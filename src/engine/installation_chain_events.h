#pragma once
// Engine reports turned into plain events queued for one controlling thread: the console's
// stand-in for the events a page posts to the GUI thread. Workers only push; the controlling
// thread pops and hands each event to the chain or to the step that waits for it.
#include <chrono>
#include <cstdint>
#include <deque>
#include <semaphore>
#include <string>

#include "engine/installation_chain_progress.h"
#include "engine/listeners.h"

namespace tv {

class InstallationChain;

struct ChainEvent {
  enum Kind {
    status,        // code
    progress,      // report
    done,          // code, text
    error,         // code, text, offer_report, is_question, link
    check_step,    // code
    web_result,    // ok
    check_failed,  // response_code (code), result_code, text
    prepared,
    removal_done,  // ok
  };
  Kind kind = status;
  int code = 0;
  int result_code = 0;
  long response_code = 0;
  std::string text;
  bool offer_report = false, is_question = false, ok = false;
  int link = -1;
  ProgressReport report;
};

class ChainEventQueue : public EngineListener, public CheckListener, public RemovalListener {
 public:
  // EngineListener
  void OnStatus(int code) override;
  void OnProgress(int category, int64_t file_done, int64_t overall_done, int64_t file_size,
                  int64_t overall_total, int64_t bytes_this_run, const std::string& file_name,
                  int file_index, int file_count) override;
  void OnDone(int code, const std::string& text) override;
  void OnError(int code, const std::string& text, bool offer_report, bool is_question,
               int link) override;
  // CheckListener
  void OnCheckStep(int code) override;
  void OnWebResult(bool ok) override;
  void OnCheckFailed(long response_code, int result_code, const std::string& text) override;
  void OnPrepared() override;
  // RemovalListener
  void OnRemovalResult(bool result) override;

  // Next event, waiting up to `timeout`; false when none came.
  bool pop(ChainEvent& out, std::chrono::milliseconds timeout);
  // Drops what is queued (reports of a task that was aborted).
  void clear();
  void push(ChainEvent e);

 private:
  std::counting_semaphore<1> lock_{1};
  std::counting_semaphore<> queued_{0};  // gate: one release per pushed event
  std::deque<ChainEvent> events_;
};

// Hands an engine event (status, progress, done, error) to the chain; false for other kinds.
bool deliver(InstallationChain& chain, const ChainEvent& e);

}  // namespace tv
