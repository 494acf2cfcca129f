#pragma once
// The FTP account page: the account fields with their rules, and when leaving the page lets
// the user on, starts over with a new work folder, or starts the account check.
#include <string>
#include <utility>
#include <vector>

#include "engine/pages/account_check.h"
#include "transfer/ftp_security.h"

namespace tv {

class InstallContext;

// The five fields as typed, the protocol and the connection security chosen.
struct FtpAccountFields {
  std::string host, port, user, password, folder;
  FtpSecurity security = FtpSecurity::tls_if_offered;
  bool sftp = false;
  // Over SFTP: the private key that logs in; the password field then holds its passphrase.
  std::string key_file{};
};

// The fields as they are stored.
struct FtpAccountDetails {
  std::string host;
  int port = 21;
  std::string user, password, folder;
  FtpSecurity security = FtpSecurity::tls_if_offered;
  bool sftp = false;
  std::string key_file{};  // only with sftp
};

// The entries of the connection security choice, in the order shown.
std::vector<std::pair<FtpSecurity, std::string>> ftp_security_choices();
// The entries of the protocol choice, in the order shown: FTP (false), then SFTP (true).
std::vector<std::pair<bool, std::string>> ftp_protocol_choices();
// The port field after the protocol changed to `sftp`: the other protocol's standard port (or
// none) becomes this one's; a port the user typed stays.
std::string port_for_protocol(const std::string& port, bool sftp);

// The login's labels for the protocol chosen.
struct FtpAccountLabels {
  std::string login, host, port, user, password, location;
};
// With a key file the password field asks for the key's passphrase.
FtpAccountLabels ftp_account_labels(bool sftp, bool with_key = false);

// The page's subtitle: it names the protocol chosen; only the password is asked for when the
// other details are kept (a continued or configured installation).
std::string ftp_account_subtitle(bool sftp, bool details_read_only);

// Each field trimmed; the protocol's standard port when empty; the folder with "/" for every "\" and a trailing "/".
FtpAccountDetails read_ftp_fields(const FtpAccountFields& typed);
// Empty when the account may be used; else the message: user name, host, then an absolute
// folder (the folder is relative to the account's login folder). The Browse button asks
// only for the login (`with_folder` false).
std::string ftp_account_refusal(const FtpAccountDetails& details, bool with_folder = true);
// The folder the FTP folder browser chose ("/" or "/a/b") as the folder field takes it:
// relative to the login folder.
std::string browsed_ftp_folder(const std::string& path);
// Stores the details as the remote target's account and logs them (without the password).
void store_ftp_account(InstallContext& ctx, const FtpAccountDetails& details);

class FtpAccount {
 public:
  explicit FtpAccount(InstallContext& ctx);

  struct View {
    FtpAccountFields fields;
    // Continuing or configuring an installation: only the password can be changed.
    bool details_read_only = false;
    std::string title, subtitle, status;
  };
  // Page shown: the normal state, and the fields from the settings.
  View shown();
  // The normal state again after a failed or declined check: the details as they are now
  // count as seen, and the check starts afresh.
  void restore();

  enum class Leave {
    allow,
    refuse,        // text: the message; stay
    start_over,    // text: the status; start remove_installation, then call removal_done()
    start_checks,  // text: the status; start check_account (and the 5-second guard)
  };
  struct Decision {
    Leave what = Leave::allow;
    std::string text;
  };
  Decision leave(const FtpAccountFields& typed, bool forward);
  // The removal that start_over began has ended.
  Decision removal_done();

  AccountCheck& check() { return check_; }

 private:
  // What leave() compares to see whether the user changed the target.
  struct Seen {
    int port = 0;
    std::string package_folder, password, host, user, folder;
    FtpSecurity security = FtpSecurity::tls_if_offered;
    bool sftp = false;
    std::string key_file, passphrase;
    bool operator==(const Seen&) const = default;
  };
  Seen seen_now() const;
  Decision start_checks();

  InstallContext& ctx_;
  AccountCheck check_;
  Seen seen_;
};

}  // namespace tv
