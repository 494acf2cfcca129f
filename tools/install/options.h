#pragma once
// tarvolo-install's command line.
#include <string>
#include <utility>
#include <vector>

#include "state/install_settings.h"
#include "transfer/ftp_security.h"

namespace tvinstall {

enum class Answers { ask, yes, no };

struct Options {
  std::string installer;
  std::string local_dir;
  std::string ftp_host, ftp_user, ftp_dir;
  int ftp_port = 0;  // 0: not given
  std::string http_url;
  std::string web_user;
  std::string package_folder;
  bool package_folder_given = false;
  std::string presets;
  Answers answers = Answers::ask;
  int connections = 0;  // 0: the default
  tv::UploadMode upload_mode = tv::UploadMode::automatic;
  std::string log_dir;
  tv::FtpSecurity ftp_security = tv::FtpSecurity::tls_if_offered;
  bool ftp_security_given = false;  // else a recorded installation's own setting holds
  std::string trust_certificate;  // "AB:CD:..." or empty
  bool sftp = false;              // --protocol sftp
  bool protocol_given = false;    // else a recorded installation's own protocol holds
  std::string trust_host_key;     // "SHA256:..." or empty
  std::string ssh_key;            // --ssh-key: the SFTP login's private key file, or empty
  bool help = false;
  // The configuration of an installation instead of an installation: --configure, and
  // --set-config PATH=LOCALFILE (repeatable) and --get-config PATH, which imply it.
  bool configure = false;
  std::vector<std::pair<std::string, std::string>> set_config;
  std::string get_config;
};

// False with the reason in `error`.
bool parse_options(int argc, char** argv, Options& out, std::string& error);
const char* usage();

}  // namespace tvinstall
