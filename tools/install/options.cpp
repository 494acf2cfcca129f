/*
 * Turns argv into an Options record and holds the usage text. parse_options walks the arguments
 * once, left to right: it cuts a --name=value argument in two, tries the name as a plain text
 * option and then as one of those with handling of their own, and stores values as it goes. Checks
 * that involve two options wait until the loop is over, so their order on the command line does
 * not matter. The first problem ends the parse with false and the reason in `error`; fields set
 * before it keep their values, so the record is only of use after true.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

#include "platform/translate.h"
#include "transfer/ssh_host_keys.h"

namespace tvinstall {

using tv::tr;

// main passes this text whole through tr, to standard output for --help and to standard error
// after a parse error. Some figures in it are set elsewhere and must be kept in step by hand:
// InstallRun::install puts 5 where Options::connections is 0, and status 4 is exit_host_key.
const char* usage() {
  return "usage: tarvolo-install INSTALLER [options]\n"
         "  --local DIR             install into this folder of this machine\n"
         "  --ftp-host HOST         install onto this FTP server\n"
         "  --ftp-port N            FTP port (21; 22 with --protocol sftp)\n"
         "  --ftp-user NAME         FTP user name\n"
         "  --ftp-dir DIR           folder on the FTP server, relative to the login folder\n"
         "  --http-url URL          web address of that folder (of DIR for --local)\n"
         "  --web-user NAME         web server login\n"
         "  --ftp-security MODE     tls-if-offered (default), tls-required or plain\n"
         "  --trust-certificate SHA256\n"
         "                          trust the FTP server's certificate with this SHA-256\n"
         "                          fingerprint (hex, colons optional) though it does not verify\n"
         "  --protocol ftp|sftp     how to reach the server: FTP (default) or SFTP (SSH)\n"
         "  --trust-host-key SHA256:...\n"
         "                          trust the SFTP server's host key with this fingerprint (as\n"
         "                          ssh-keygen -l prints it); without it an unknown key ends the\n"
         "                          run with status 4, as a changed key always does\n"
         "  --ssh-key FILE          log in to the SFTP server with this private key (OpenSSH\n"
         "                          format) instead of the password; only with --protocol sftp\n"
         "  --package-folder NAME   name of the package folder (empty: none)\n"
         "  --presets FILE          presets file (ftp-host, ftp-user, ftp-dir, http-url, local-dir)\n"
         "  --yes | --no            answer questions with Yes (retry, overwrite) or No\n"
         "  --connections N         parallel FTP connections (5)\n"
         "  --upload-mode MODE      auto (default: one archive unpacked on the server when the\n"
         "                          package asks for it and the server allows it), archive\n"
         "                          (whenever the server allows it) or files (one by one)\n"
         "  --log-dir DIR           where the installer log is written\n"
         "\n"
         "usage: tarvolo-install INSTALLER --configure [--set-config PATH=FILE]... [--get-config PATH]\n"
         "                       (--local DIR | --ftp-host HOST --ftp-user NAME ...)\n"
         "  --configure             list the installation's configuration files and their state\n"
         "  --set-config PATH=FILE  save the text of FILE as configuration file PATH (repeatable)\n"
         "  --get-config PATH       print configuration file PATH as it is on the target\n"
         "Passwords: TARVOLO_FTP_PASSWORD and TARVOLO_WEB_PASSWORD, else asked without echo\n"
         "(with --ssh-key the FTP password is not needed). The key's passphrase, if it has one:\n"
         "TARVOLO_SSH_KEY_PASSPHRASE.\n";
}

namespace {

// Writes `out` only on success, so a refused number leaves the field as it was. strtol stops at
// the first character it cannot use: "21x" leaves `end` at the x and is refused. Empty text would
// leave `end` at the terminator with a value of 0, hence its own test. A number too big for long
// comes back as the limit of long, which the ranges used here refuse.
bool to_int(const std::string& text, int low, int high, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// The field a text option sets, or nullptr.
std::string* text_option(Options& o, const std::string& arg) {
  struct Entry { const char* name; std::string Options::*field; };
  // Each row ties an option name to a member of Options, so a new option that takes any text needs
  // only a row here and a line in usage(). The pointer returned leads into the caller's record,
  // and parse_options writes through it.
  static const Entry table[] = {
      {"--local", &Options::local_dir},       {"--ftp-host", &Options::ftp_host},
      {"--ftp-user", &Options::ftp_user},     {"--ftp-dir", &Options::ftp_dir},
      {"--http-url", &Options::http_url},     {"--web-user", &Options::web_user},
      {"--package-folder", &Options::package_folder}, {"--presets", &Options::presets},
      {"--log-dir", &Options::log_dir},       {"--ssh-key", &Options::ssh_key},
  };
  for (const auto& e : table)
    if (arg == e.name) return &(o.*e.field);
  return nullptr;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        has_value = true;
      }
    }
    // Fetches the option's value: the part after '=' if there was one, even an empty one, else the
    // next argument as it stands. `i` is captured by reference, so taking the next argument also
    // keeps the loop from reading it again as an option.
    auto take = [&](std::string& field) {
      if (!has_value) {
        if (i + 1 >= argc) {
          error = arg + tr(" needs a value");
          return false;
        }
        value = argv[++i];
      }
      field = value;
      return true;
    };
    // Holds the raw text of options that are checked or converted before anything reaches the
    // record.
    std::string number;
    if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (auto* field = text_option(o, arg)) {
      if (!take(*field)) return false;
      // An empty name is a valid choice (no package folder), so the text alone cannot tell
      // "--package-folder=" from an option not given; the flag does.
      if (arg == "--package-folder") o.package_folder_given = true;
    } else if (arg == "--ftp-port") {
      if (!take(number)) return false;
      // The range starts at 1 because 0 in the record means that no port was given. The same holds
      // for --connections below.
      if (!to_int(number, 1, 65535, o.ftp_port)) {
        error = tr("--ftp-port needs a port number");
        return false;
      }
    } else if (arg == "--connections") {
      if (!take(number)) return false;
      if (!to_int(number, 1, 64, o.connections)) {
        error = tr("--connections needs a number from 1 to 64");
        return false;
      }
    } else if (arg == "--upload-mode") {
      if (!take(number)) return false;
      if (!tv::parse_upload_mode(number, o.upload_mode)) {
        error = tr("--upload-mode needs auto, archive or files");
        return false;
      }
    } else if (arg == "--configure") {
      o.configure = true;
    } else if (arg == "--set-config") {
      std::string pair;
      if (!take(pair)) return false;
      // Splits at the first '=' of the pair: "conf/a.php=/tmp/a.php" gives the path "conf/a.php"
      // and the local file "/tmp/a.php". A configuration path can therefore not contain '=', while
      // the local file's name can. Neither side may be empty.
      const size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) {
        error = tr("--set-config needs PATH=LOCALFILE");
        return false;
      }
      o.set_config.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
      o.configure = true;
    } else if (arg == "--get-config") {
      // A non-empty path is the only sign that the option came before, which is why an empty one
      // is refused below: it would pass for not given.
      if (!o.get_config.empty()) {
        error = tr("--get-config can be given once");
        return false;
      }
      if (!take(o.get_config)) return false;
      if (o.get_config.empty()) {
        error = tr("--get-config needs a path");
        return false;
      }
      o.configure = true;
    } else if (arg == "--ftp-security") {
      if (!take(number)) return false;
      if (!tv::parse_ftp_security(number, o.ftp_security)) {
        error = tr("--ftp-security needs tls-if-offered, tls-required or plain");
        return false;
      }
      o.ftp_security_given = true;
    } else if (arg == "--trust-certificate") {
      if (!take(number)) return false;
      if (!tv::normalise_fingerprint(number, o.trust_certificate)) {
        error = tr("--trust-certificate needs a SHA-256 fingerprint: 64 hexadecimal digits");
        return false;
      }
    } else if (arg == "--protocol") {
      if (!take(number)) return false;
      if (number != "ftp" && number != "sftp") {
        error = tr("--protocol needs ftp or sftp");
        return false;
      }
      // `sftp` is false both by default and after --protocol ftp; protocol_given tells the two
      // apart, here for the --ssh-key check after the loop.
      o.sftp = number == "sftp";
      o.protocol_given = true;
    } else if (arg == "--trust-host-key") {
      if (!take(number)) return false;
      if (!tv::normalise_host_key_fingerprint(number, o.trust_host_key)) {
        error = tr("--trust-host-key needs a fingerprint as ssh-keygen -l prints it: SHA256:...");
        return false;
      }
    } else if (arg == "--yes" || arg == "-y") {
      o.answers = Answers::yes;
    } else if (arg == "--no" || arg == "-n") {
      o.answers = Answers::no;
    } else if (arg == "--password" || arg == "--ftp-password" || arg == "--web-password" ||
               arg == "--passphrase" || arg == "--ssh-key-passphrase") {
      // The value was already cut off `arg`, or has not been read yet, and the message names only
      // the environment variables, so a password typed here is not echoed.
      error = tr("passwords are never taken from the command line: use TARVOLO_FTP_PASSWORD / "
                 "TARVOLO_WEB_PASSWORD / TARVOLO_SSH_KEY_PASSPHRASE or the prompt");
      return false;
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      error = tr("unknown option ") + arg;
      return false;
    } else if (o.installer.empty()) {
      // Reached by arguments without a leading dash and by a lone "-".
      o.installer = arg;
    } else {
      error = tr("more than one installer given: ") + arg;
      return false;
    }
  }
  // --help does not end the loop, so a wrong option beside it is still an error; it only lifts the
  // need for an installer.
  if (!o.help && o.installer.empty()) {
    error = tr("Please specify the path of the installation executable on the command line.");
    return false;
  }
  // Only an explicit --protocol ftp clashes with a key. Without --protocol the key is let through,
  // since a recorded installation's own protocol may still apply.
  if (!o.ssh_key.empty() && o.protocol_given && !o.sftp) {
    error = tr("--ssh-key is for SFTP logins: it needs --protocol sftp, not ftp");
    return false;
  }
  if (!o.local_dir.empty() && !o.ftp_host.empty()) {
    error = tr("--local and --ftp-host exclude each other");
    return false;
  }
  return true;
}

}  // namespace tvinstall
