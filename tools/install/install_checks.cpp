// The pages before the actions page, without windows: the options stand in for the fields and
// the console for the questions; every rule and decision is the pages' own (engine/pages).
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/model/installation_chain_messages.h"
#include "engine/pages/account_check.h"
#include "engine/pages/ftp_account.h"
#include "engine/pages/http_settings.h"
#include "engine/pages/install_location.h"
#include "engine/pages/install_type.h"
#include "engine/dialogs/package_folder.h"
#include "engine/pages/page_helpers.h"
#include "engine/pages/queued_events.h"
#include "platform/translate.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/ssh_login_key.h"
#include "install_run.h"

namespace tvinstall {

using tv::ChainEvent;
using tv::tr;

namespace {

// A variable that is set but empty counts as not set, so the callers go on to the prompt or the
// key alone.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

// Lays the command line over the settings already in the context, then settles the target and the
// account. Passwords are left to ask_passwords(), which runs later because a loaded record can
// still change how the login is made.
InstallRun::Step InstallRun::apply_options() {
  auto& s = ctx_->settings();
  if (o_.package_folder_given) {
    std::string name;
    // An empty refusal means the folder was accepted and name is filled in. In the returns here
    // the comma drops the exit code fail() gives, so that the method can return a Step.
    if (const std::string refusal = tv::choose_package_folder(*info_, o_.package_folder, name);
        !refusal.empty())
      return fail(refusal), Step::failed;
    ctx_->set_package_folder_name(name);
  }
  // An empty text or a port of 0 means the option was not given, and the preset value stays.
  if (!o_.local_dir.empty()) s.local_dir = o_.local_dir;
  if (!o_.ftp_host.empty()) s.ftp_host = o_.ftp_host;
  if (!o_.ftp_user.empty()) s.ftp_user = o_.ftp_user;
  if (!o_.ftp_dir.empty()) s.ftp_dir = o_.ftp_dir;
  if (o_.ftp_port > 0) s.ftp_port = o_.ftp_port;
  if (!o_.http_url.empty()) s.http_url = o_.http_url;
  // --local wins over an FTP host from the presets; without either it is this machine.
  const bool this_machine = !o_.local_dir.empty() || tv::trim_text(s.ftp_host).empty();
  // Reached with no FTP host and no --local; a local folder from the presets is still enough to go
  // on.
  if (this_machine && s.local_dir.empty())
    return fail(tr("Give the target: --local DIR, or --ftp-host HOST with --ftp-user NAME.")),
           Step::failed;
  // The package has the last word on the target: it can refuse a local installation even when
  // --local was given.
  switch (tv::choose_target(*info_, this_machine)) {
    case tv::TargetChoice::local_not_offered:
      return fail(tr("This package can only be installed onto a web server (--ftp-host).")),
             Step::failed;
    case tv::TargetChoice::local:
      ctx_->set_remote(false);
      break;
    case tv::TargetChoice::remote: {
      // The password comes later, from the environment or the terminal.
      const tv::FtpAccountDetails account = tv::read_ftp_fields(
          {s.ftp_host, std::to_string(s.ftp_port), s.ftp_user, "", s.ftp_dir, o_.ftp_security,
           s.sftp, s.ssh_key_file});
      // Checked before the account is stored, so a refused one leaves the settings as they were.
      if (const std::string refusal = tv::ftp_account_refusal(account); !refusal.empty())
        return fail(refusal), Step::failed;
      tv::store_ftp_account(*ctx_, account);
      // Comes after the account is stored, so the protocol given on the command line has the last
      // word.
      if (o_.protocol_given) s.sftp = o_.sftp;
      // For SFTP the port becomes 22 unless --ftp-port was given, and this replaces a port from
      // the presets too.
      if (s.sftp && o_.ftp_port <= 0) s.ftp_port = 22;
      if (!o_.ssh_key.empty()) {
        // Kept in the record: a later run from another folder finds the same file.
        std::error_code ec;
        // Run in /home/a, "keys/../id" becomes "/home/a/id". If the current folder cannot be read,
        // ec is set and the path is kept as typed.
        const std::filesystem::path whole = std::filesystem::absolute(o_.ssh_key, ec);
        s.ssh_key_file = ec ? o_.ssh_key : whole.lexically_normal().string();
      }
      if (s.sftp) {
        tv::prepare_ftp_security(s);  // with the host key the user trusted always, if any
        ctx_->log().write("Protocol: sftp\n");
        if (!s.ssh_key_file.empty()) ctx_->log().write("Login: SSH key " + s.ssh_key_file + "\n");
      }
      // The certificate or host key given is pinned for every connection of this run (not
      // remembered).
      if (!o_.trust_certificate.empty())
        tv::trust_certificate(tv::ftp_server_key(account.host, account.port), o_.trust_certificate);
      // The server is named from s, so this has to follow the lines that settle host, protocol and
      // port.
      if (!o_.trust_host_key.empty())
        tv::trust_host_key(tv::sftp_server(s), o_.trust_host_key);
      break;
    }
  }
  s.http_url = tv::normalize_web_address(s.http_url);
  if (s.http_url.empty()) s.http_url = "http://";
  return Step::ok;
}

// Fills in the secrets from the environment first and from the terminal otherwise. When
// configuring, it runs after load_record(), because the record may bring a key file that makes the
// password prompt needless.
InstallRun::Step InstallRun::ask_passwords() {
  auto& s = ctx_->settings();
  // Tested here and not in apply_options(), since a record loaded in between may have changed
  // s.sftp.
  if (s.remote && !o_.ssh_key.empty() && !s.sftp)
    return fail(tr("--ssh-key is for SFTP logins: give --protocol sftp as well.")), Step::failed;
  if (s.remote && s.sftp && !s.ssh_key_file.empty()) {
    // A problem with the key file ends the run before any connection is tried.
    if (const std::string problem = tv::ssh_key_file_problem(s.ssh_key_file); !problem.empty())
      return fail(problem), Step::failed;
    // A key without a passphrase needs none; a wrong or missing one fails at the login.
    if (const char* p = env("TARVOLO_SSH_KEY_PASSPHRASE")) s.ssh_key_passphrase = p;
    // The key logs in; a password is kept only when one is given.
    if (const char* p = env("TARVOLO_FTP_PASSWORD")) s.ftp_password = p;
  } else if (s.remote) {
    // The environment wins, so a run without a terminal never reaches the prompt when the variable
    // is set.
    if (const char* p = env("TARVOLO_FTP_PASSWORD")) {
      s.ftp_password = p;
    } else if (!console_.read_password(
                   tr("FTP password for ") + s.ftp_user + "@" + s.ftp_host + ": ", s.ftp_password)) {
      return fail(tr("No FTP password: set TARVOLO_FTP_PASSWORD or run on a terminal.")),
             Step::failed;
    }
  }
  // The web login does not depend on the target: it is asked for local installations as well.
  if (!o_.web_user.empty()) {
    std::string password;
    if (const char* p = env("TARVOLO_WEB_PASSWORD")) {
      password = p;
    } else if (!console_.read_password(tr("Web password for ") + o_.web_user + ": ", password)) {
      return fail(tr("No web password: set TARVOLO_WEB_PASSWORD or run on a terminal.")),
             Step::failed;
    }
    ctx_->set_http_login(o_.web_user, password);
  }
  return Step::ok;
}

// Checks the place to install to. An FTP target goes straight to the account check; a local folder
// must first pass the install location's rules, which may ask to create it, and then runs through
// the same check loop.
InstallRun::Step InstallRun::check_target() {
  if (ctx_->settings().remote) {
    // A web address given on the command line or in the presets wins over a detected one.
    tv::AccountCheck check(*ctx_, ctx_->settings().http_url != "http://");
    return account_check(check);
  }
  tv::InstallLocation location(*ctx_);
  using Leave = tv::InstallLocation::Leave;
  tv::InstallLocation::Decision d = location.leave(ctx_->settings().local_dir, true);
  // The answer replaces d, so the tests below see the outcome of the creation and not the
  // question.
  if (d.what == Leave::ask_create) d = location.create_answered(console_.ask(d.text));
  // An interrupt at the prompt also reads as No, so interrupts_ tells a cancelled run from a
  // declined question.
  if (d.what == Leave::stay)
    return interrupts_.load() ? Step::cancelled
                              : (fail(tr("Installation cancelled.")), Step::failed);
  if (d.what == Leave::refuse || d.what == Leave::failed) return fail(d.text), Step::failed;
  return account_check(location.check());
}

// Runs the check as a background task and turns its events into decisions. The inner loop handles
// events until the check passes, fails or wants a restart; the outer loop then starts a new task
// for the same check object.
InstallRun::Step InstallRun::account_check(tv::AccountCheck& check) {
  using Do = tv::AccountCheck::Do;
  const bool remote = ctx_->settings().remote;
  // Called once, outside the loop: a restart begins only a new task, not a new check.
  check.start();
  for (;;) {
    console_.info(tr(remote ? "Checking the FTP account" : "Checking the install folder"));
    running_task_ = ctx_->tasks().start_check(tv::EngineTask::check_account, queue_);
    if (!running_task_) return fail(tr("Unable to start the account check.")), Step::failed;
    // Made anew for each task, since a leftover restart would end the inner loop before the first
    // event.
    tv::AccountCheck::Decision d;
    while (d.what != Do::restart) {
      ChainEvent e;
      switch (next_event(e, running_task_)) {
        case Wait::interrupted: return Step::cancelled;
        // No further event will come from the task, so the check itself must decide how it ended.
        case Wait::stuck: d = check.on_task_ended(); break;
        case Wait::event: d = tv::feed(check, e); break;
      }
      switch (d.what) {
        case Do::show_status: console_.step(d.text); break;
        case Do::detecting: console_.step(tr("Please wait: detecting the web address")); break;
        // The account is already good at this point and only the web address is still being looked
        // for, so the task is stopped and the step still succeeds.
        case Do::stop_detection: abort_task(running_task_); note_encryption(); return Step::ok;
        case Do::ask_clash:
          // The new decision is not handled in this switch: a restart ends the inner loop, and
          // anything but a refusal waits for the next event.
          d = check.clash_answered(console_.ask(d.text));
          if (d.what == Do::declined)
            return interrupts_.load()
                       ? Step::cancelled
                       : (fail(tr("Installation cancelled: the target folder is in use.")),
                          Step::failed);
          break;
        case Do::ask_certificate:
          // Never trusted on a general --yes: only with the fingerprint given for it.
          check.certificate_answered(false);
          // An untrusted host key has its own result, which callers can tell from an ordinary
          // failure; a refused certificate is reported as a plain failure.
          if (ctx_->settings().sftp) return fail(host_key_refused()), Step::untrusted;
          return fail(certificate_refused()), Step::failed;
        case Do::failed: {
          fail(d.text);
          // An SFTP failure counts as untrusted only if a rejected key is on record for this
          // server and it differs from the one known before. A wrong password, for example, stays
          // a plain failure.
          const auto key = tv::rejected_host_key(tv::sftp_server(ctx_->settings()));
          return ctx_->settings().sftp && key && key->changed ? Step::untrusted : Step::failed;
        }
        case Do::passed: note_encryption(); return Step::ok;
        default: break;
      }
    }
  }
}

// Builds the refusal text from the certificate remembered for this host and port. The fingerprint
// it ends with is the value --trust-certificate takes, so the user can copy it; with nothing
// remembered, only the first sentence is returned.
std::string InstallRun::certificate_refused() const {
  const auto& s = ctx_->settings();
  const auto info = tv::rejected_certificate(tv::ftp_server_key(s.ftp_host, s.ftp_port));
  std::string text = tr("The FTP server's certificate could not be verified.\n");
  if (!info) return text;
  return text + tv::certificate_description(*info) +
         tr("To trust this certificate, run again with --trust-certificate ") + info->sha256;
}

// The SFTP counterpart, looked up by the same server name that apply_options() uses to pin a key.
std::string InstallRun::host_key_refused() const {
  const auto info = tv::rejected_host_key(tv::sftp_server(ctx_->settings()));
  std::string text = tr("The SFTP server's host key is not trusted yet.\n");
  if (!info) return text;
  return text + tr("Key type: ") + info->type + "\n" + tr("Fingerprint: ") + info->fingerprint + "\n" +
         tr("To trust this key, compare it with the one your hosting provider gives, then run again "
            "with --trust-host-key ") + info->fingerprint;
}

// Called on both successful ends of account_check(), once a connection has been made. TLS is
// tested first, so a server seen both ways is reported as encrypted; if neither was seen, nothing
// is printed.
void InstallRun::note_encryption() {
  const auto& s = ctx_->settings();
  if (!s.remote) return;
  const std::string server = tv::ftp_server_key(s.ftp_host, s.ftp_port);
  if (tv::tls_server_seen(server))
    console_.info(tr("The connection to the FTP server is encrypted (TLS)."));
  else if (tv::plain_login_seen(server))
    console_.warn(tv::unencrypted_notice());
}

// Decides whether the web server must be tested and, if so, runs the test as a task until it
// passes or fails. A web address is not required when the user agrees to install without the
// server.
InstallRun::Step InstallRun::web_test() {
  tv::HttpSettings http(*ctx_);
  if (!http.needed()) return Step::ok;
  using Leave = tv::HttpSettings::Leave;
  const auto& s = ctx_->settings();
  // Without an address the web server counts as not running yet.
  const bool no_address = s.http_url.empty() || s.http_url == "http://";
  tv::HttpSettings::Decision d = http.leave(s.http_url, no_address, true);
  if (d.what == Leave::ask_no_server) {
    console_.warn(d.text + tr("(give the web address with --http-url)."));
    // Under --yes this agrees to go on without a web server; under --no, or without a terminal,
    // the step fails.
    d = http.no_server_answered(console_.ask(tr("Install without the web server?")));
    if (d.what == Leave::stay)
      return interrupts_.load() ? Step::cancelled
                                : (fail(tr("No web address: give it with --http-url.")),
                                   Step::failed);
  }
  if (d.what == Leave::refuse) return fail(d.text), Step::failed;
  // Any decision left other than start_test needs no test, so the step is done.
  if (d.what != Leave::start_test) return Step::ok;
  console_.info(tr("Testing the web server at ") + s.http_url);
  running_task_ = ctx_->tasks().start_check(tv::EngineTask::check_web_server, queue_);
  if (!running_task_) return fail(tr("Unable to start the web server test.")), Step::failed;
  using Do = tv::WebTest::Do;
  ChainEvent e;
  for (;;) {
    const Wait w = next_event(e, running_task_);
    if (w == Wait::interrupted) return Step::cancelled;
    // When the task is stuck, e holds no new event and must not be fed to the test.
    const tv::WebTest::Decision t = w == Wait::stuck ? http.test().on_task_ended()
                                                      : tv::feed(http.test(), e);
    switch (t.what) {
      // Shown on a terminal only and overwritten by the next output, so a log file keeps just the
      // result.
      case Do::show_status: console_.transient("  " + t.text); break;
      case Do::passed:
        console_.step(tr("The web server answers; ") + std::to_string(http.test().steps()) +
                      tr(" server tests done"));
        return Step::ok;
      // Not asked for here: ask_passwords() sets the web login before the test, and only when
      // --web-user is given, so the user has to run the tool again.
      case Do::ask_login:
        return fail(tr("The web server asks for a login: give --web-user NAME and set "
                       "TARVOLO_WEB_PASSWORD.")),
               Step::failed;
      case Do::failed: return fail(t.text), Step::failed;
      // Other decisions need no output; the loop waits for the next event.
      default: break;
    }
  }
}

}  // namespace tvinstall
