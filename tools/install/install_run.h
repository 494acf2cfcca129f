#pragma once
// One unattended installation: the wizard's road without windows. Builds the context like the
// driver, checks the target, tests the web server when the package needs it, runs the
// installation chain and saves the installation record.
#include <atomic>
#include <memory>
#include <string>

#include "console.h"
#include "engine/run/install_context.h"
#include "engine/chain/installation_chain_events.h"
#include "engine/pages/account_check.h"
#include "engine/dialogs/config_tool.h"
#include "options.h"

namespace tvinstall {

// Exit statuses.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
// The installation file is damaged (its trailer, package information or files).
constexpr int exit_damaged = 3;
// The SFTP server's host key is not trusted (unknown without --trust-host-key, or changed).
constexpr int exit_host_key = 4;
constexpr int exit_cancelled = 130;

class InstallRun {
 public:
  // `interrupts` counts Ctrl-C presses (the signal handler's counter).
  InstallRun(const Options& options, Console& console, const std::atomic<int>& interrupts);
  ~InstallRun();

  int run();

  // tarvolo-install INSTALLER --configure ...: the configuration tool without windows.
  int run_configure();

 private:
  enum class Wait { event, interrupted, stuck };
  enum class Step { ok, failed, cancelled, damaged, untrusted };

  Step open_package();
  Step apply_options();
  Step ask_passwords();
  // The install location or the FTP account, then the account check.
  Step check_target();
  Step account_check(tv::AccountCheck& check);
  // The message that ends a run on an SFTP host key not trusted, with its fingerprint.
  std::string host_key_refused() const;
  // The message that ends a run on a certificate that does not verify, with its fingerprint.
  std::string certificate_refused() const;
  // Tells on the console whether the FTP connections are encrypted.
  void note_encryption();
  Step web_test();
  Step install();
  int done_step(bool problem);
  // Removes what this run created; `cancelled` tells a Ctrl-C from a failed check.
  int rollback(bool cancelled);
  int fail(const std::string& text);

  // Configuration (configure_run.cpp).
  int configure(bool recorded);  // recorded: load_record found the installation
  bool load_record();
  // Works the tool's steps until it waits for nothing; false when it ended as cancelled or
  // the user (or --no) gave up.
  Step drive(tv::ConfigTool& tool, tv::ConfigTool::Step step);

  // The next event of `task` (of any task when 0); stuck when that task has ended.
  Wait next_event(tv::ChainEvent& e, tv::TaskId task = 0);
  // The queue's next event (the newest progress when nothing else came for a moment), with
  // what its task found applied to the context first.
  bool pop_event(tv::ChainEvent& e);
  // Cancels the task and waits (bounded) on the queue for its end, dropping what it reported.
  void abort_task(tv::TaskId task);

  const Options& o_;
  Console& console_;
  const std::atomic<int>& interrupts_;
  std::string log_dir_;
  std::string program_folder_;
  std::string presets_copy_;
  std::unique_ptr<tv::SectionTable> table_;
  std::unique_ptr<tv::PackageInfo> info_;
  std::unique_ptr<tv::InstallContext> ctx_;
  tv::ChainEventQueue queue_;
  // The task a Ctrl-C cancels before the rollback.
  tv::TaskId running_task_ = 0;
};

}  // namespace tvinstall
