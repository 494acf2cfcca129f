#include "engine/chain/installation_chain.h"

#include <chrono>
#include <cstdio>

#include "platform/translate.h"

namespace tv {

namespace {

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* const kRetry = "Retry?";

}  // namespace

std::string setup_caption(const std::string& package_name) {
  return package_name.empty() ? tr("Setup") : package_name + tr(" Setup");
}

InstallationChain::InstallationChain(ChainTarget& target, ChainCallbacks callbacks, Clock clock)
    : target_(target), cb_(std::move(callbacks)), clock_(clock ? std::move(clock) : Clock(steady_ms)) {}

bool InstallationChain::start() {
  target_.clear_loader_client_route();
  finished_ = false;
  install_problem_ = false;
  package_damaged_ = false;
  stalled_ = false;
  current_ = target_.remote() ? EngineTask::upload_package : EngineTask::install_local;
  current_id_ = target_.start(current_);
  return current_id_ != 0;
}

// Every task the chain starts goes through here, so the log shows the chain's path.
void InstallationChain::run(EngineTask task) {
  // The steps that report no figures of their own still say what is happening, and nothing
  // of the step before stays beside them (it is complete: its figures said 100%).
  if (task == EngineTask::check_loaders) progress_.begin(tr("Checking for Veltrax Loaders"));
  if (task == EngineTask::run_post_install) progress_.begin(tr("Running the post-install script"));
  current_ = task;
  stalled_ = false;
  current_id_ = target_.start(task);
}

bool InstallationChain::is_current(TaskId task) const {
  if (task == 0) return true;  // a report that names no task (tests, old listeners)
  return task != cancelled_id_ && (current_id_ == 0 || task == current_id_);
}

void InstallationChain::cancel_then(std::function<void()> then) {
  if (current_id_ == 0) {
    then();
    return;
  }
  cancelled_id_ = current_id_;
  after_cancel_ = std::move(then);
  target_.request_cancel(current_id_);
}

void InstallationChain::on_task_ended(TaskId task) {
  if (task != 0 && task == cancelled_id_) {
    cancelled_id_ = 0;
    auto then = std::move(after_cancel_);
    after_cancel_ = nullptr;
    if (then) then();
    return;
  }
  if (task != 0 && task == current_id_ && !finished_) stalled_ = true;
}

void InstallationChain::clean_up() {
  progress_.cleanup();
  run(EngineTask::tidy);
}

void InstallationChain::finish() {
  finished_ = true;
  current_ = EngineTask::none;
  current_id_ = 0;
  if (cb_.finished) cb_.finished(install_problem_);
}

void InstallationChain::on_status(Status code) { progress_.status(code, now()); }

void InstallationChain::on_progress(const ProgressReport& report) {
  progress_.progress(report, now());
  if (auto kbps = progress_.take_speed_hint()) target_.speed_hint(*kbps);
}

void InstallationChain::on_done(Completion code, const std::string& text) {
  switch (code) {
    case done::package_uploaded:
    case done::package_unpacked:
      target_.set_package_uploaded();
      run(EngineTask::check_loaders);
      break;
    case done::loader_ready:
      target_.set_product_verified();
      if (target_.post_install_after_config())
        clean_up();
      else
        run(EngineTask::run_post_install);
      break;
    case done::tidy_done:
      finish();
      break;
    case done::post_install_run:
      if (!text.empty() && cb_.message) cb_.message(text, false);
      clean_up();
      break;
    default:
      break;
  }
}

void InstallationChain::retry_or_give_up(const std::string& question, EngineTask retry,
                                         bool clean_up_after) {
  // A failed copy is what a provider most wants to hear about, so the Retry question comes in
  // the error dialog with its report offer (Retry / Cancel); without one, a plain Yes/No.
  const bool retry_chosen = cb_.error_dialog ? !cb_.error_dialog(question, true, true)
                                             : cb_.ask_yes_no && cb_.ask_yes_no(question);
  if (retry_chosen) {
    run(retry);
    return;
  }
  install_problem_ = true;
  if (clean_up_after)
    clean_up();
  else
    finish();
}

void InstallationChain::on_loader_error(const std::string& text, bool offer_report,
                                        bool is_question, int link, QuestionId question,
                                        bool quiet) {
  bool go_on = quiet || !is_question;
  if (!quiet) {
    const bool cancel = cb_.error_dialog && cb_.error_dialog(text, offer_report, is_question);
    if (is_question) {
      target_.answer(question, cancel ? answer_cancel : answer_retry);
      go_on = cancel;
    }
  }
  if (go_on) {
    if (target_.loader_client_route()) {
      run(EngineTask::check_loaders);
    } else {
      install_problem_ = true;
      clean_up();
    }
  }
  if (link != -1 && cb_.open_url) cb_.open_url(target_.loader_helper_url());
}

void InstallationChain::on_refused_connections(const std::string& text) {
  cancel_then([this, text] { go_on_with_fewer_connections(text); });
}

void InstallationChain::go_on_with_fewer_connections(const std::string& text) {
  const int n = target_.connections();
  if (n < 2) {
    retry_or_give_up(text + "\n" + tr(kRetry), EngineTask::upload_package, false);
    return;
  }
  char line[128];
  std::snprintf(line, sizeof line,
                "Too many FTP connections (%i)... silently dropping to %i connections\n", n, n / 2);
  target_.log("FTP error:\n");
  target_.log(text.empty() || text.back() != '\n' ? text + "\n" : text);
  target_.log(line);
  target_.set_connections(n / 2);
  run(EngineTask::upload_package);
}

void InstallationChain::on_error(ErrorCode code, const std::string& text, bool offer_report,
                                 bool is_question, int link, QuestionId question) {
  // A task asking about its own work (e.g. files made under other settings) waits for the
  // answer and goes on by itself; the chain does not move.
  if (is_question && code != error::loader) {
    const bool yes = cb_.ask_yes_no && cb_.ask_yes_no(text);
    target_.answer(question, yes ? answer_retry : answer_cancel);
    return;
  }
  switch (code) {
    case error::upload:
      retry_or_give_up(tr("Error uploading file to FTP server:\n") + text + "\n" + tr(kRetry),
                       EngineTask::upload_package, true);
      break;
    case error::local_install:
      retry_or_give_up(text + "\n" + tr(kRetry), EngineTask::install_local, true);
      break;
    case error::loader:
      on_loader_error(text, offer_report, is_question, link, question, false);
      break;
    case error::loader_other_route:
      on_loader_error(text, offer_report, is_question, link, question, true);
      break;
    case error::connections_refused:
      on_refused_connections(text);
      break;
    case error::package_damaged:
      // No retry reads other bytes and no clean-up is enough: the run is rolled back.
      package_damaged_ = true;
      install_problem_ = true;
      if (cb_.error_dialog) cb_.error_dialog(text, false, false);
      finish();
      break;
    case error::permissions:
      cancel_then([this, text] {
        retry_or_give_up(tr("An error was encountered while setting permissions on the FTP "
                            "server.\n") +
                             tr("The server returned the following response:\n\n") + text + "\n" +
                             tr(kRetry),
                         EngineTask::upload_package, false);
      });
      break;
    default:
      if (cb_.message) cb_.message(text, true);
      break;
  }
}

}  // namespace tv
