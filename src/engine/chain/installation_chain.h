#pragma once
// The installation chain: which task follows each completion, and what each error leads to
// (retry, fewer connections, clean-up). The actions page and tarvolo-install both drive it:
// they deliver the engine's reports on their own thread (never on a worker) and answer the
// questions the chain asks through its callbacks.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/model/engine_codes.h"
#include "engine/chain/installation_chain_progress.h"
#include "engine/model/listeners.h"

namespace tv {

// What the chain acts on: the tasks and the flags it reads and writes. The context's
// implementation is ContextChainTarget; tests give a small fake.
class ChainTarget {
 public:
  virtual ~ChainTarget() = default;
  // upload_package, install_local, check_loaders, run_post_install or tidy; the task's id,
  // 0 when it could not be started.
  virtual TaskId start(EngineTask task) = 0;
  // Returns at once; the task's "ended" report follows.
  virtual void request_cancel(TaskId task) = 0;
  virtual void answer(QuestionId question, int value) = 0;
  virtual void speed_hint(int kilobytes_per_second) = 0;
  virtual void log(const std::string& text) = 0;

  virtual bool remote() const = 0;
  virtual bool post_install_after_config() const = 0;
  virtual void set_package_uploaded() = 0;
  virtual void set_product_verified() = 0;
  virtual bool loader_client_route() const = 0;
  virtual void clear_loader_client_route() = 0;
  virtual int connections() const = 0;
  virtual void set_connections(int n) = 0;
  // The loader helper page's address (opened after a loader that does not work).
  virtual std::string loader_helper_url() const = 0;
};

// How the chain talks to the person (or to the options that stand in for one).
struct ChainCallbacks {
  // A Yes/No question with a warning icon; true for Yes.
  std::function<bool(const std::string& text)> ask_yes_no;
  // The error dialog with the report offer. For a question (Retry / Cancel: the chain's retry
  // questions and the loaders'), true means the user chose Cancel;
  // otherwise the return value is ignored.
  std::function<bool(const std::string& text, bool offer_report, bool is_question)> error_dialog;
  // A message box with an OK button.
  std::function<void(const std::string& text, bool warning)> message;
  std::function<void(const std::string& url)> open_url;
  // The chain has ended: move to the done page. `problem` is the wizard's install_problem.
  std::function<void(bool problem)> finished;
};

class InstallationChain {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds, monotonic

  InstallationChain(ChainTarget& target, ChainCallbacks callbacks, Clock clock = {});

  // Page entry: clears loader_client_route and starts upload_package or install_local.
  bool start();

  // The engine's reports, delivered on the controlling thread.
  void on_status(Status code);
  void on_progress(const ProgressReport& report);
  void on_done(Completion code, const std::string& text);
  void on_error(ErrorCode code, const std::string& text, bool offer_report, bool is_question, int link,
                QuestionId question = {});
  // A task's last report: what waited for a cancelled task to end goes on now.
  void on_task_ended(TaskId task);
  // Whether a task's reports are for the chain: not those of a task it cancelled or left.
  bool is_current(TaskId task) const;

  const ProgressView& view() const { return progress_.view(); }
  const ProgressFormatter& progress() const { return progress_; }
  bool finished() const { return finished_; }
  bool install_problem() const { return install_problem_; }
  // The package files are damaged: the front end removes what the run made, as after Cancel.
  bool package_damaged() const { return package_damaged_; }
  // The task the chain started last (EngineTask::none before start()).
  EngineTask current_task() const { return current_; }
  TaskId current_task_id() const { return current_id_; }
  // The current task ended without a completion or an error: nothing more will come.
  bool stalled() const { return stalled_; }

 private:
  void run(EngineTask task);
  void clean_up();
  void finish();
  void retry_or_give_up(const std::string& question, EngineTask retry, bool clean_up_after);
  // `quiet`: the route gave up with nothing to show; the next route follows at once.
  void on_loader_error(const std::string& text, bool offer_report, bool is_question, int link,
                       QuestionId question, bool quiet);
  // Cancels the current task; `then` runs once its "ended" report has come.
  void cancel_then(std::function<void()> then);
  void on_refused_connections(const std::string& text);
  void go_on_with_fewer_connections(const std::string& text);
  int64_t now() const { return clock_(); }

  ChainTarget& target_;
  ChainCallbacks cb_;
  Clock clock_;
  ProgressFormatter progress_;
  EngineTask current_ = EngineTask::none;
  TaskId current_id_ = 0;
  TaskId cancelled_id_ = 0;
  std::function<void()> after_cancel_;
  bool stalled_ = false;
  bool install_problem_ = false;
  bool package_damaged_ = false;
  bool finished_ = false;
};

// The setup caption of every box: the package name followed by " Setup".
std::string setup_caption(const std::string& package_name);

}  // namespace tv
