#pragma once
// The account check as the FTP account and install location pages drive it. Reports in,
// decisions out: nothing here blocks, sleeps or touches a window. The front end starts the
// check_account task, hands every report of it to the matching on_ call on its own thread, and
// does what the returned decision says.
#include <optional>
#include <string>

#include "engine/model/listeners.h"
#include "transfer/ftp_security.h"
#include "transfer/ssh_host_keys.h"

namespace tv {

// The text a page shows for a check step, translated (empty for the web address detection).
std::string check_step_text(CheckStep code);

class InstallContext;

class AccountCheck {
 public:
  enum class Do {
    nothing,         // keep waiting
    show_status,     // text: "Please wait: ..." for a check step
    detecting,       // text: "Please wait"; the web address detection runs
    stop_detection,  // the web address was given: abort the task; the check has passed
    ask_clash,       // text: the Yes/No question; answer with clash_answered()
    restart,         // start check_account again
    failed,          // text: the message (a page adds with_retry_hint); the normal state again
    declined,        // the clash or the certificate was not accepted: the normal state again
    passed,          // the target is prepared and the detection has ended; move on
    ask_certificate, // text: the Yes/No question whether to trust the server's certificate
                     // (over SFTP: its host key); answer with certificate_answered()
  };
  // The field a failure is about: the page puts the cursor there, its text selected.
  enum class Field { none, host, user, password, folder };
  struct Decision {
    Do what = Do::nothing;
    std::string text;
    Field field = Field::none;  // with failed
  };

  // `keep_given_address`: a web address the user gave wins over a detected one, so the
  // detection is stopped as soon as it begins.
  explicit AccountCheck(InstallContext& ctx, bool keep_given_address = false);

  // Before the task starts: the first status text.
  Decision start();
  // Back to the page's normal state (page shown, or after a failure).
  void reset();

  Decision on_check_step(CheckStep code);
  Decision on_prepared();
  Decision on_web_result(bool ok);
  Decision on_check_failed(long response_code, TransferResult result, CheckFailure kind,
                           const std::string& text);
  Decision clash_answered(bool yes);
  // Yes: the certificate is trusted for its server from now on (also in later runs) and the
  // check starts again. A host key may be trusted for this run only (`remember` false).
  Decision certificate_answered(bool yes, bool remember = true);
  // The question is about an SFTP host key (it can be trusted once or always).
  bool asking_host_key() const { return host_key_.has_value(); }
  // The task has gone without its last report: passed when the target was prepared (the
  // detection was stopped or ended without a word: as after a failed one), else failed.
  Decision on_task_ended();

  // The 5-second guard of the detection: what the front end's timer does when it fires.
  enum class Timer {
    again,    // the target is not prepared yet: run another 5 seconds
    stop,     // the detection has reported: nothing more
    give_up,  // prepared but no detection result: abort the task and move on as after a
              // failed detection
  };
  Timer on_timer();
  static constexpr int guard_ms = 5000;

  // Started and neither failed nor declined since: the page lets the user on.
  bool started() const { return running_ || passed_; }
  bool detection_ok() const { return detection_ok_; }

 private:
  InstallContext& ctx_;
  bool keep_given_address_;
  bool running_ = false;             // checks_running
  bool passed_ = false;              // checks_passed: later reports are ignored
  bool detection_reported_ = false;
  bool detection_ok_ = false;
  std::optional<CertificateInfo> certificate_;  // the one the question is about
  std::optional<HostKeyInfo> host_key_;         // the same over SFTP
};

}  // namespace tv
