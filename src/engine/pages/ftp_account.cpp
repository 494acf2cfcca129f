/*
 * Takes what was typed on the remote account page, stores it in the context and decides whether
 * the account has to be checked. shown() fills the fields and remembers the target as it stood;
 * leave() cleans and stores the input, refuses what cannot work and compares the result with the
 * remembered target. A changed target discards what was known about the old one and asks for its
 * temporary files to be removed first, after which removal_done() starts the checks. An unchanged
 * one goes to the checks directly.
 */
#include "engine/pages/ftp_account.h"

#include <climits>
#include <cstdlib>

#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"
#include "platform/translate.h"
#include "state/install_settings.h"

namespace tv {

namespace {

// An empty field means the protocol's default port. Where long has 64 bits, a bare cast could wrap
// a huge number into a plausible port: 4294967317 would become 21. With the limit it becomes
// INT_MAX.
int port_of(const std::string& text, bool sftp) {
  if (text.empty()) return sftp ? 22 : 21;
  // The field takes digits only; a value too large for an int stays too large.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace

// A folder typed as "web\shop" becomes "web/shop/". The trailing slash matters because the package
// folder is later appended directly; an empty folder stays empty, as a lone slash would make it
// absolute.
FtpAccountDetails read_ftp_fields(const FtpAccountFields& typed) {
  FtpAccountDetails d;
  d.host = trim_text(typed.host);
  d.port = port_of(trim_text(typed.port), typed.sftp);
  d.user = trim_text(typed.user);
  d.password = trim_text(typed.password);
  d.folder = trim_text(typed.folder);
  for (auto& c : d.folder)
    if (c == '\\') c = '/';
  if (!d.folder.empty() && d.folder.back() != '/') d.folder += '/';
  d.security = typed.security;
  d.sftp = typed.sftp;
  // Read for SFTP only, so a key path left in the field after a switch to FTP is dropped.
  // store_ftp_account() relies on this, taking a key file that is not empty to mean a login by
  // key.
  if (d.sftp) d.key_file = trim_text(typed.key_file);
  return d;
}

std::string ftp_account_refusal(const FtpAccountDetails& d, bool with_folder) {
  if (d.user.empty()) return tr("Please enter a username and password,\nthen try again.");
  if (d.host.empty()) return tr("Please enter the address of an FTP server,\nthen try again.");
  // Catches "/web" and "C:/web"; the size test keeps a one-letter folder from being read past its
  // text. Backslashes have already become slashes in read_ftp_fields(), so "\web" is caught too.
  if (with_folder && !d.folder.empty() &&
      (d.folder[0] == '/' || (d.folder.size() > 1 && d.folder[1] == ':')))
    return tr("You have entered an absolute path for the install folder,\nbut an absolute path "
              "can not be used.\n\n") +
           tr("Please enter the path of the install folder relative to\nthe ftp account's home "
              "folder, then click Next to continue.");
  return {};
}

std::vector<std::pair<FtpSecurity, std::string>> ftp_security_choices() {
  return {{FtpSecurity::tls_if_offered, tr("Encrypt (TLS) when the server offers it")},
          {FtpSecurity::tls_required, tr("Always encrypt (TLS required)")},
          {FtpSecurity::plain, tr("Never encrypt (plain FTP)")}};
}

std::vector<std::pair<bool, std::string>> ftp_protocol_choices() {
  return {{false, tr("FTP")}, {true, tr("SFTP (SSH)")}};
}

// Swaps only an empty port or the other protocol's default: changing to SFTP turns "21" into "22",
// while "2222" is the user's own choice and stays as typed.
std::string port_for_protocol(const std::string& port, bool sftp) {
  const std::string typed = trim_text(port);
  if (typed.empty() || typed == (sftp ? "21" : "22")) return sftp ? "22" : "21";
  return port;
}

// `with_key` matters for SFTP alone, where the one secret field then asks for the key's
// passphrase.
FtpAccountLabels ftp_account_labels(bool sftp, bool with_key) {
  if (sftp)
    return {tr("SFTP login"), tr("SFTP server address:"), tr("SFTP port:"), tr("SFTP username:"),
            with_key ? tr("Key passphrase:") : tr("SFTP password:"), tr("Install location on SFTP server")};
  return {tr("FTP login"), tr("FTP server address:"), tr("FTP port:"), tr("FTP username:"),
          tr("FTP password:"), tr("Install location on FTP server")};
}

std::string ftp_account_subtitle(bool sftp, bool details_read_only) {
  if (details_read_only)
    return sftp ? tr("Enter your SFTP account password, then click Next to continue.")
                : tr("Enter your FTP account password, then click Next to continue.");
  return sftp ? tr("Enter the details of your SFTP account and install location")
              : tr("Enter the details of your FTP account and install location");
}

// Takes off the one leading slash, so a browsed "/web/shop" becomes "web/shop"; with it,
// ftp_account_refusal() would turn the folder down as absolute.
std::string browsed_ftp_folder(const std::string& path) {
  return !path.empty() && path.front() == '/' ? path.substr(1) : path;
}

// The order matters: set_ftp_account() is handed the typed secret as the password, so clearing
// ftp_password for a key login has to follow it, and prepare_ftp_security() needs the settings
// complete.
void store_ftp_account(InstallContext& ctx, const FtpAccountDetails& d) {
  // This is the remote target's page, also when the package skips the installation type page.
  ctx.set_remote(true);
  ctx.set_ftp_account(d.host, d.port, d.user, d.password, d.folder);
  ctx.settings().ftp_security = d.security;
  ctx.settings().sftp = d.sftp;
  // The one secret field holds the key's passphrase when a key logs in; it is never the
  // account's password then.
  ctx.settings().ssh_key_file = d.key_file;
  // Emptied when no key is used, so a passphrase from an earlier key login does not stay behind.
  ctx.settings().ssh_key_passphrase = d.key_file.empty() ? "" : d.password;
  if (!d.key_file.empty()) ctx.settings().ftp_password.clear();
  // Every connection from now on (checks, removal, configuration tool) uses it, with the
  // certificate trusted for this server earlier, if any.
  prepare_ftp_security(ctx.settings());
  ctx.log().write("New FTP details: " + ftp_url(ctx.settings()) + "\n");
  if (d.sftp)
    ctx.log().write(d.key_file.empty() ? "Protocol: sftp\n" : "Protocol: sftp, key " + d.key_file + "\n");
  else
    ctx.log().write(std::string("FTP security: ") + ftp_security_name(d.security) + "\n");
}

// The check is built without keep_given_address, so the web address detection is allowed to run
// from this page.
FtpAccount::FtpAccount(InstallContext& ctx) : ctx_(ctx), check_(ctx) {}

// What counts as the same target. A change in any of these values, the package folder and the
// secrets included, makes leave() start over.
FtpAccount::Seen FtpAccount::seen_now() const {
  const InstallSettings& s = ctx_.settings();
  return {s.ftp_port, s.package_folder_name, s.ftp_password, s.ftp_host, s.ftp_user, s.ftp_dir,
          s.ftp_security, s.sftp, s.ssh_key_file, s.ssh_key_passphrase};
}

void FtpAccount::restore() {
  seen_ = seen_now();
  check_.reset();
}

FtpAccount::View FtpAccount::shown() {
  // Has to come before the user can edit anything, since leave() compares against this snapshot.
  restore();
  const InstallSettings& s = ctx_.settings();
  View v;
  v.fields = {s.ftp_host, std::to_string(s.ftp_port), s.ftp_user,
              s.ssh_key_file.empty() ? s.ftp_password : s.ssh_key_passphrase, s.ftp_dir,
              s.ftp_security, s.sftp, s.ssh_key_file};
  v.details_read_only = ctx_.chosen_action() == chosen::continue_install ||
                        ctx_.chosen_action() == chosen::configure;
  v.title = tr("Remote Server Details");
  v.subtitle = ftp_account_subtitle(s.sftp, v.details_read_only);
  if (!v.details_read_only) v.status = tr("Click Next to begin uploading, or Cancel to exit this program.");
  return v;
}

FtpAccount::Decision FtpAccount::leave(const FtpAccountFields& typed, bool forward) {
  const FtpAccountDetails d = read_ftp_fields(typed);
  // Stored before any test, so the input is kept when the user goes back or is refused. A refusal
  // leaves seen_ alone, and the next attempt is still compared with the target seen before.
  store_ftp_account(ctx_, d);
  // Configuring touches nothing on the server until the configuration tool runs.
  if (ctx_.chosen_action() == chosen::configure || !forward) return {};
  if (std::string refusal = ftp_account_refusal(d); !refusal.empty())
    return {Leave::refuse, refusal};
  if (seen_now() != seen_) {
    // Another target: what the checks made and found belongs to the old one.
    seen_ = seen_now();
    ctx_.steps().fill(false);
    // Also drops account_checked, which would otherwise make start_checks() skip the check for the
    // new target.
    ctx_.check_flags().clear();
    ctx_.new_work_folder();
    check_.reset();
    return {Leave::start_over, please_wait(tr("Removing temporary installation files"))};
  }
  return start_checks();
}

FtpAccount::Decision FtpAccount::removal_done() { return start_checks(); }

FtpAccount::Decision FtpAccount::start_checks() {
  // A check that is running or has passed is not started twice. A failed one makes started()
  // false, so unless the target was already prepared, the next attempt to go on runs it again.
  if (check_.started() || ctx_.check_flags().account_checked) return {};
  return {Leave::start_checks, check_.start().text};
}

}  // namespace tv
