#include "install_run.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/chain/installation_chain.h"
#include "engine/model/installation_chain_messages.h"
#include "engine/chain/installation_chain_target.h"
#include "engine/pages/done.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/translate.h"
#include "transfer/encoders.h"
#include "transfer/transfer_switches.h"

namespace tvinstall {

namespace fs = std::filesystem;
using tv::ChainEvent;
using tv::tr;

namespace {

std::string corrupt_message() {
  return tr("This installer appears to be corrupt.\n\n") +
         tr("Please contact the provider of this product\nto obtain a new copy.\n");
}

std::string with_slash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

InstallRun::InstallRun(const Options& options, Console& console, const std::atomic<int>& interrupts)
    : o_(options), console_(console), interrupts_(interrupts) {}

InstallRun::~InstallRun() {
  // Tasks first (the context stops them), then the package files they read.
  ctx_.reset();
  info_.reset();
  if (!program_folder_.empty()) {
    std::error_code ec;
    fs::remove_all(program_folder_, ec);
  }
}

int InstallRun::fail(const std::string& text) {
  console_.error(text);
  if (ctx_) ctx_->log().write("tarvolo-install: " + text + "\n");
  return exit_failed;
}

// The program folder (unpacked package information, catalogs, locale files) is a private folder
// of this run in the user's state folder, gone when the run ends; the log stays beside it, in
// the state folder, unless --log-dir names another folder.
InstallRun::Step InstallRun::open_package() {
  if (tv::followed_path_kind(o_.installer) != tv::PathKind::file) {
    fail(tr("Installation file not found at:\n") + o_.installer);
    return Step::failed;
  }
  std::error_code ec;
  if (!o_.log_dir.empty()) {
    log_dir_ = with_slash(o_.log_dir);
    fs::create_directories(log_dir_, ec);
  }
  const std::string state = tv::state_folder();
  std::string error;
  program_folder_ = tv::make_program_folder(state, error);
  if (program_folder_.empty()) {
    fail(tr("Unable to create folder:\n") + state + "\n" + error);
    return Step::failed;
  }
  // The context deletes the presets file it reads; the user's own file stays.
  if (!o_.presets.empty()) {
    presets_copy_ = program_folder_ + "presets.txt";
    if (!fs::copy_file(o_.presets, presets_copy_, ec)) {
      fail(tr("Unable to read the presets file ") + o_.presets + ": " + ec.message());
      return Step::failed;
    }
  }
  table_ = std::make_unique<tv::SectionTable>(o_.installer);
  if (!table_->open()) {
    fail(corrupt_message());
    return Step::damaged;
  }
  info_ = std::make_unique<tv::PackageInfo>();
  ctx_ = std::make_unique<tv::InstallContext>(*info_, *table_, program_folder_ + "tarvolo-install",
                                              o_.installer, "0", "0", presets_copy_, log_dir_);
  if (!ctx_->locale_files_extracted() || info_->package_name.empty()) {
    fail(corrupt_message());
    return Step::damaged;
  }
  tv::transfer_global_init();
  ctx_->tasks().set_listener(&queue_);
  console_.info(tr(o_.configure ? "Configuring " : "Installing ") + info_->package_name + " " + info_->product_version +
                tr(" (log: ") + fs::path(ctx_->log().path()).lexically_normal().string() + ")");
  return Step::ok;
}

bool InstallRun::pop_event(ChainEvent& e) {
  if (!queue_.pop(e, std::chrono::milliseconds(100))) return false;
  ctx_->apply(e.findings);
  return true;
}

InstallRun::Wait InstallRun::next_event(ChainEvent& e, tv::TaskId task) {
  for (;;) {
    if (interrupts_.load() > 0) return Wait::interrupted;
    if (!pop_event(e)) continue;
    if (task == 0) return Wait::event;
    if (e.task != task) continue;  // a task left behind earlier
    return e.is<tv::EndedReport>() ? Wait::stuck : Wait::event;
  }
}

void InstallRun::abort_task(tv::TaskId task) {
  if (!ctx_->tasks().task_running(task)) return;  // its end is reported already
  ctx_->tasks().request_cancel(task);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  ChainEvent e;
  while (std::chrono::steady_clock::now() < end)
    if (pop_event(e) && e.is<tv::EndedReport>() && e.task == task)
      return;
}

InstallRun::Step InstallRun::install() {
  ctx_->set_connections(o_.connections > 0 ? o_.connections : 5);
  ctx_->settings().upload_mode = o_.upload_mode;
  tv::ContextChainTarget target(*ctx_);
  bool report_offered = false;
  const tv::InstallationChain* chain_seen = nullptr;
  tv::ChainCallbacks cb;
  cb.ask_yes_no = [this](const std::string& text) { return console_.ask(text); };
  cb.error_dialog = [this, &report_offered, &chain_seen](const std::string& text,
                                                         bool offer_report, bool is_question) {
    // The run ends on this one: it is the error the run ends with, not a warning.
    if (chain_seen && chain_seen->package_damaged()) {
      console_.error(text);
      return false;
    }
    if (offer_report && !report_offered) {
      report_offered = true;
      console_.info(tr("The installer log is ") +
                    fs::path(ctx_->log().path()).lexically_normal().string());
    }
    if (!is_question) {
      console_.warn(text);
      return false;
    }
    // Yes tries again; No is the dialog's Cancel (give up this way). The chain's own retry
    // questions end in their question already.
    const bool asks = !text.empty() && text.back() == '?';
    return !console_.ask(asks ? text : text + "\n" + tr("Try again?"));
  };
  // The chain's only plain message is the post-install script's reply.
  cb.message = [this](const std::string& text, bool warning) {
    warning ? console_.warn(text) : console_.info(tr("Post-install script: ") + text);
  };
  cb.open_url = [this](const std::string& url) {
    console_.info(tr("Loader helper page: ") + tv::redact_logins(url));
  };
  tv::InstallationChain chain(target, cb);
  chain_seen = &chain;
  if (!chain.start()) {
    fail(tr("Unable to start the installation task."));
    return Step::failed;
  }
  ChainEvent e;
  while (!chain.finished()) {
    running_task_ = chain.current_task_id();
    switch (next_event(e)) {
      case Wait::interrupted:
        return Step::cancelled;
      case Wait::stuck:
        break;
      case Wait::event:
        // A completion resets the gauges: show the figures it completed first.
        if (e.is<tv::DoneReport>()) {
          if (chain.view().overall_gauge > 0) console_.progress(chain.view(), true);
          const std::string task = chain.view().task;
          tv::deliver(chain, e);
          if (chain.view().task != task) console_.progress(chain.view(), true);
          break;
        }
        tv::deliver(chain, e);
        if (chain.stalled()) {
          console_.end_line();
          console_.error(
              tr("The installation stopped: a task ended without reporting its result."));
          return Step::failed;
        }
        if (!e.is<tv::EndedReport>() && !e.is<tv::PausedReport>())
          console_.progress(chain.view(), !e.is<tv::ProgressReport>());
        break;
    }
  }
  console_.end_line();
  if (chain.package_damaged()) return Step::damaged;
  return chain.install_problem() ? Step::failed : Step::ok;
}

// The done page's Finish, without the readme and the browser.
int InstallRun::done_step(bool problem) {
  tv::DonePage done(*ctx_, problem);
  const tv::DonePage::View view = done.shown();
  if (!view.permissions_hint.empty()) console_.warn(view.permissions_hint);
  const tv::DonePage::Finish finish = done.finish(false, false);
  if (!finish.post_install_page.empty())
    console_.info(tr("Open the post-install page to finish: ") + finish.post_install_page);
  if (!finish.record_saved) console_.warn(tr("The installation record could not be saved."));
  if (problem) return fail(view.message);
  const auto& pkg = *info_;
  const auto& s = ctx_->settings();
  ctx_->log().write("tarvolo-install: installation finished.\n");
  console_.info(tr("Installed ") + pkg.package_name + tr(" into ") + tv::installed_target(s));
  if (const std::string web = tv::installed_web_address(s); !web.empty()) {
    console_.info(tr("Web address: ") + web);
    if (const std::string page = done.application_page(); !page.empty())
      console_.info(tr("Application page: ") + page);
  }
  if (!pkg.config_files.empty())
    console_.info(tr("The application must be configured before use."));
  return exit_ok;
}

// Cancel: stop what runs, then remove what this run created, as the wizard's rollback does.
int InstallRun::rollback(bool cancelled) {
  console_.end_line();
  console_.info(tr(cancelled ? "Cancelled: removing the partial installation (press Ctrl-C again "
                               "to stop at once)"
                             : "Removing the temporary folders of this run"));
  if (running_task_) abort_task(running_task_);
  tv::ProgressFormatter progress;
  bool result = false;
  if (const tv::TaskId removal = ctx_->tasks().start_remove_installation(queue_)) {
    ChainEvent e;
    bool over = false;
    while (!over) {
      // Further Ctrl-C presses end the process in the signal handler.
      if (!pop_event(e) || e.task != removal) continue;
      if (e.is<tv::EndedReport>()) break;
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
      if (const auto* s = std::get_if<tv::StatusReport>(&e.what)) progress.status(s->code, now);
      if (const auto* p = std::get_if<tv::ProgressReport>(&e.what)) progress.progress(*p, now);
      if (const auto* r = std::get_if<tv::RemovalDoneReport>(&e.what)) {
        result = r->removed;
        over = true;
      }
      console_.progress(progress.view(), !e.is<tv::ProgressReport>());
    }
  }
  console_.end_line();
  if (!result) console_.error(tv::removal_failed_message(ctx_->package_folder_name()));
  if (!cancelled) return exit_failed;
  ctx_->log().write("tarvolo-install: installation cancelled.\n");
  console_.error(tr("Installation cancelled."));
  return exit_cancelled;
}

int InstallRun::run() {
  if (o_.configure) return run_configure();
  Step s = open_package();
  if (s == Step::damaged) return exit_damaged;
  if (s == Step::ok) s = apply_options();
  if (s == Step::ok) s = ask_passwords();
  if (s == Step::ok) s = check_target();
  if (s == Step::ok) s = web_test();
  // Nothing was sent past the key exchange, so nothing was made.
  if (s == Step::untrusted) return exit_host_key;
  if (s == Step::cancelled || interrupts_.load() > 0) return ctx_ ? rollback(true) : exit_cancelled;
  // A failed check leaves the work folder it made; take it away as a cancel in the wizard would.
  if (s == Step::failed) return ctx_ && ctx_->check_flags().account_checked ? rollback(false) : exit_failed;
  s = install();
  if (s == Step::cancelled) return rollback(true);
  // Nothing of a damaged package stays on the target, and the record is left as it was.
  if (s == Step::damaged) {
    rollback(false);
    return exit_damaged;
  }
  return done_step(s == Step::failed);
}

}  // namespace tvinstall
