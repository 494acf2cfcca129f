/*
 * Turns the reports of an account check into decisions the page can carry out. start() gives the
 * first status text, the on_ methods take progress, the web address result and failures, and a
 * question sent out as ask_clash or ask_certificate is settled by its answer method, where a yes
 * restarts the check. The account_checked flag in the context marks the target as prepared:
 * on_prepared() sets it, and both the timer and the end of the task judge by it. Once passed_ is
 * set, late reports get an empty decision.
 */
#include "engine/pages/account_check.h"

#include "engine/model/engine_codes.h"
#include "engine/run/install_context.h"
#include "engine/model/installation_chain_messages.h"
#include "engine/pages/page_helpers.h"
#include "platform/translate.h"
#include "state/trusted_certificates.h"

namespace tv {

// The text a page shows for a check step, translated (empty for the web address detection).
std::string check_step_text(CheckStep code) {
  const char* text = "";
  switch (code) {
    case check_step::network: text = "Checking network settings"; break;
    case check_step::create_folders: text = "Checking ability to create folders"; break;
    case check_step::upload_files: text = "Checking ability to upload files"; break;
    case check_step::overwrite_files: text = "Checking ability to overwrite files"; break;
    case check_step::delete_files: text = "Checking ability to delete files"; break;
    case check_step::remove_folders: text = "Checking ability to remove folders"; break;
    case check_step::work_folder: text = "Creating work folder"; break;
    case check_step::utility_file_1: text = "Uploading utility file 1/2"; break;
    case check_step::utility_file_2: text = "Uploading utility file 2/2"; break;
    // The web address step lands here and returns before tr(), so no empty text is looked up.
    default: return {};
  }
  return tr(text);
}

namespace {

// The kind is weighed before the result: a capability failure points at the folder whatever the
// result says. A result that fits several tests takes the first, so a refused login wins over an
// unknown user.
AccountCheck::Field failed_field(CheckFailure kind, TransferResult result) {
  using Field = AccountCheck::Field;
  // What the account may not do happens in the folder it was given.
  if (kind == CheckFailure::capability) return Field::folder;
  if (result.login_refused()) return Field::password;
  if (result.unknown_user()) return Field::user;
  if (result.host_unknown() || result.cannot_connect()) return Field::host;
  if (result.access_denied()) return Field::folder;
  return Field::none;
}

}  // namespace

AccountCheck::AccountCheck(InstallContext& ctx, bool keep_given_address)
    : ctx_(ctx), keep_given_address_(keep_given_address) {}

void AccountCheck::reset() {
  running_ = passed_ = detection_reported_ = detection_ok_ = false;
}

AccountCheck::Decision AccountCheck::start() {
  // The security settings have to be in place before the task opens its first connection.
  if (ctx_.settings().remote) prepare_ftp_security(ctx_.settings());
  running_ = true;
  // Cleared here as well as in reset(), because a restart after an answered question comes
  // straight to start(), and a leftover passed_ would silence the new task's reports.
  passed_ = detection_reported_ = detection_ok_ = false;
  return {Do::show_status, please_wait(check_step_text(check_step::network))};
}

AccountCheck::Decision AccountCheck::on_check_step(CheckStep code) {
  if (passed_) return {};
  if (code == check_step::web_address) {
    if (keep_given_address_) {
      // Set before the page aborts the task, so whatever the stopped task still reports, a failure
      // included, is ignored.
      passed_ = true;
      return {Do::stop_detection, {}};
    }
    return {Do::detecting, please_wait({})};
  }
  return {Do::show_status, please_wait(check_step_text(code))};
}

AccountCheck::Decision AccountCheck::on_prepared() {
  ctx_.check_flags().account_checked = true;
  return {};
}

AccountCheck::Decision AccountCheck::on_web_result(bool ok) {
  if (passed_) return {};
  // passed_ is left alone here; on_task_ended() or on_timer() sets it once account_checked is
  // seen.
  detection_reported_ = true;
  detection_ok_ = ok;
  // A local check reports false without detecting anything.
  if (ctx_.settings().remote)
    ctx_.log().write(ok ? "HTTP settings detection callback - success.\n"
                        : "HTTP settings detection callback - failed.\n");
  return {Do::passed, {}};
}

AccountCheck::Decision AccountCheck::on_check_failed(long, TransferResult result, CheckFailure kind,
                                                     const std::string& text) {
  if (passed_) return {};
  detection_reported_ = true;
  // Makes started() false already while a question is open, so a declined one needs no further
  // clean-up.
  running_ = false;
  if (kind == CheckFailure::clash) return {Do::ask_clash, clash_question(ctx_.package_folder_name())};
  if (result.certificate_refused() && ctx_.settings().remote && ctx_.settings().sftp) {
    const std::string server = sftp_server(ctx_.settings());
    host_key_ = rejected_host_key(server);
    // A changed key is not offered for trust but ends as a failure. The copy feeds the message
    // after reset() has destroyed the held key, and the empty host_key_ leaves
    // certificate_answered() nothing to trust.
    if (host_key_ && host_key_->changed) {
      const HostKeyInfo seen = *host_key_;
      host_key_.reset();
      ctx_.log().write("Host key of " + server + " changed: " + seen.fingerprint + "\n");
      return {Do::failed, host_key_changed_message(seen, trusted_host_key(server))};
    }
    if (host_key_) return {Do::ask_certificate, host_key_question(*host_key_)};
  } else if (result.certificate_refused() && ctx_.settings().remote) {
    const InstallSettings& s = ctx_.settings();
    certificate_ = rejected_certificate(ftp_server_key(s.ftp_host, s.ftp_port));
    if (certificate_) return {Do::ask_certificate, certificate_question(*certificate_)};
  }
  // Also reached when a certificate or host key was refused but no rejected one is on record, as
  // there is then nothing to ask about.
  return {Do::failed, check_failure_message(kind, text, ctx_.caps, result), failed_field(kind, result)};
}

AccountCheck::Decision AccountCheck::clash_answered(bool yes) {
  if (!yes) return {Do::declined, {}};
  ctx_.check_flags().clash_accepted = true;
  // start() clears the state and supplies the status text; only the action is changed, from
  // show_status to restart.
  Decision d = start();
  d.what = Do::restart;
  return d;
}

AccountCheck::Decision AccountCheck::certificate_answered(bool yes, bool remember) {
  // A held host key means the question was about SFTP, otherwise it was about a certificate. Both
  // branches swap the member empty before looking at the answer, so a declined one does not linger
  // into the next question.
  if (host_key_) {
    std::optional<HostKeyInfo> key;
    key.swap(host_key_);
    if (!yes) return {Do::declined, {}};
    trust_host_key(key->server, key->fingerprint);
    // A failed save is only logged: the key was trusted in the line before, and the check restarts
    // all the same.
    if (remember && !save_trusted_host_key(key->server, key->fingerprint))
      ctx_.log().write("Unable to remember the trusted host key.\n");
    ctx_.log().write("Host key trusted for " + key->server + (remember ? "" : " in this run") + ": " +
                     key->fingerprint + "\n");
    Decision d = start();
    d.what = Do::restart;
    return d;
  }
  std::optional<CertificateInfo> info;
  info.swap(certificate_);
  // A yes with no certificate held counts as a no. From here on `remember` plays no part: a
  // certificate is always saved.
  if (!yes || !info) return {Do::declined, {}};
  trust_certificate(info->server, info->sha256);
  if (!save_trusted_certificate(info->server, info->sha256))
    ctx_.log().write("Unable to remember the trusted certificate.\n");
  ctx_.log().write("Certificate trusted for " + info->server + ": " + info->sha256 + "\n");
  Decision d = start();
  d.what = Do::restart;
  return d;
}

AccountCheck::Decision AccountCheck::on_task_ended() {
  if (passed_) return {};
  // A prepared target is enough to pass, even if the detection never reported.
  if (ctx_.check_flags().account_checked) {
    passed_ = true;
    return {Do::passed, {}};
  }
  running_ = false;
  return {Do::failed, tr("The account check ended without a result.")};
}

// With the 5000 ms guard, a target prepared after 7 seconds gets `again` at 5 seconds and is
// judged at 10: stop if the detection has reported, give_up if not.
AccountCheck::Timer AccountCheck::on_timer() {
  if (!ctx_.check_flags().account_checked) return Timer::again;
  passed_ = true;
  if (detection_reported_) return Timer::stop;
  ctx_.log().write("HTTP settings detection timed out.\n");
  return Timer::give_up;
}

}  // namespace tv
