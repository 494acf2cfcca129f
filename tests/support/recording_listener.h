#pragma once
// Listeners for the engine tests: record every call as one line, safe from worker threads.
#include <chrono>
#include <functional>
#include "platform/counting_semaphore.h"
#include <string>
#include <thread>
#include <vector>

#include "engine/model/listeners.h"
#include "engine/run/worker_thread.h"

namespace tv::test {

// Waits up to `seconds` for `cond`; polling is enough for these short-lived conditions.
inline bool wait_until(const std::function<bool()>& cond, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class Recorder {
 public:
  void add(std::string line) {
    lock_.acquire();
    calls_.push_back(std::move(line));
    lock_.release();
  }
  void clear() {
    lock_.acquire();
    calls_.clear();
    lock_.release();
  }
  std::vector<std::string> calls() const {
    lock_.acquire();
    auto c = calls_;
    lock_.release();
    return c;
  }
  bool has(const std::string& prefix) const {
    for (const auto& c : calls())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& c : calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  mutable tv::counting_semaphore<1> lock_{1};
  std::vector<std::string> calls_;
};

// Keeps the findings of each ended task until the test's own thread takes them, as a front
// end does with the "ended" report (then InstallContext::apply).
class FindingsKeeper {
 public:
  void keep(const TaskFindings& findings) {
    lock_.acquire();
    kept_.push_back(findings);
    lock_.release();
  }
  std::vector<TaskFindings> take() {
    lock_.acquire();
    std::vector<TaskFindings> out = std::move(kept_);
    kept_.clear();
    lock_.release();
    return out;
  }
  // Applies what was kept, in the order the tasks ended, to a context (or anything with apply).
  template <class Context>
  void apply_to(Context& ctx) {
    for (const TaskFindings& f : take()) ctx.apply(f);
  }

 private:
  tv::counting_semaphore<1> lock_{1};
  std::vector<TaskFindings> kept_;
};

// Records "paused N" and "ended N cancelled" of each task.
class LifeRecorder : public TaskLifeListener, public Recorder, public FindingsKeeper {
 public:
  void OnPaused(TaskId task) override { add("paused " + std::to_string(task)); }
  void OnEnded(TaskId task, EngineTask, bool cancelled, const TaskFindings& findings) override {
    keep(findings);
    add("ended " + std::to_string(task) + (cancelled ? " cancelled" : ""));
  }
};

// Records the engine's reports. Being the context's listener, it also hears the end of each
// task (recorded nowhere) and keeps its findings for the test to apply.
class RecordingEngineListener : public EngineListener,
                                public TaskLifeListener,
                                public Recorder,
                                public FindingsKeeper {
 public:
  void OnPaused(TaskId) override {}
  void OnEnded(TaskId, EngineTask, bool, const TaskFindings& findings) override { keep(findings); }
  // The id of the last question asked, for the answer.
  QuestionId last_question() const {
    lock_.acquire();
    const QuestionId q = question_;
    lock_.release();
    return q;
  }
  void OnStatus(Status code) override { add("status " + std::to_string(code_number(code))); }
  void OnProgress(ProgressCategory category, int64_t file_done, int64_t overall_done, int64_t file_size,
                  int64_t overall_total, int64_t this_run, const std::string& name, int index,
                  int count) override {
    add("progress " + std::to_string(code_number(category)) + " " + std::to_string(file_done) + " " +
        std::to_string(overall_done) + " " + std::to_string(file_size) + " " +
        std::to_string(overall_total) + " " + std::to_string(this_run) + " " + name + " " +
        std::to_string(index) + " " + std::to_string(count));
  }
  void OnDone(Completion code, const std::string& text) override {
    add("done " + std::to_string(code_number(code)) + " " + text);
  }
  void OnError(ErrorCode code, const std::string& text, bool offer_report, bool is_question,
               int link) override {
    if (is_question) {
      lock_.acquire();
      question_ = next_question_id();
      lock_.release();
    }
    add("error " + std::to_string(code_number(code)) + " " + std::to_string(offer_report) + " " +
        std::to_string(is_question) + " " + std::to_string(link) + " " + text);
  }

 private:
  mutable tv::counting_semaphore<1> lock_{1};
  QuestionId question_;
};

}  // namespace tv::test
