// The pages before the actions page, without windows: target settings from the options, the
// passwords, the local folder, the account check with its clash question, the web test.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/engine_codes.h"
#include "engine/installation_chain_messages.h"
#include "platform/translate.h"
#include "install_run.h"

namespace tvinstall {

using tv::ChainEvent;
using tv::tr;

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The HTTP page's rule: a trailing "/", and "http://" unless a scheme is there.
std::string normalize_url(std::string url) {
  url = trim(url);
  if (url.empty()) return url;
  if (url.back() != '/') url += '/';
  std::string lower = url;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("http://") == std::string::npos && lower.find("https://") == std::string::npos)
    url = "http://" + url;
  return url;
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

InstallRun::Step InstallRun::apply_options() {
  auto& s = ctx_->settings();
  if (o_.package_folder_given) {
    if (!info_->allow_folder_rename && o_.package_folder != info_->archive_folder_name)
      return fail(tr("This package does not allow its folder to be renamed.")), Step::failed;
    ctx_->set_package_folder_name(o_.package_folder);
  }
  if (!o_.local_dir.empty()) s.local_dir = o_.local_dir;
  if (!o_.ftp_host.empty()) s.ftp_host = trim(o_.ftp_host);
  if (!o_.ftp_user.empty()) s.ftp_user = trim(o_.ftp_user);
  if (!o_.ftp_dir.empty()) s.ftp_dir = o_.ftp_dir;
  if (o_.ftp_port > 0) s.ftp_port = o_.ftp_port;
  if (!o_.http_url.empty()) s.http_url = o_.http_url;
  s.remote = o_.local_dir.empty() && !s.ftp_host.empty();
  if (!s.remote && s.local_dir.empty())
    return fail(tr("Give the target: --local DIR, or --ftp-host HOST with --ftp-user NAME.")),
           Step::failed;
  if (!s.remote && !info_->offer_local_install)
    return fail(tr("This package can only be installed onto a web server (--ftp-host).")),
           Step::failed;
  if (s.remote) {
    // The FTP account page's rules.
    std::string dir = trim(s.ftp_dir);
    if (!dir.empty() && (dir[0] == '/' || dir[0] == '\\' || (dir.size() > 1 && dir[1] == ':')))
      return fail(tr("You have entered an absolute path for the install folder,\nbut an "
                     "absolute path can not be used.\n\n") +
                  tr("Please enter the path of the install folder relative to\nthe ftp account's "
                     "home folder, then click Next to continue.")),
             Step::failed;
    for (auto& c : dir)
      if (c == '\\') c = '/';
    if (!dir.empty() && dir.back() != '/') dir += '/';
    s.ftp_dir = dir;
    if (s.ftp_user.empty())
      return fail(tr("Please enter a username and password,\nthen try again.")), Step::failed;
    if (s.ftp_host.empty())
      return fail(tr("Please enter the address of an FTP server,\nthen try again.")), Step::failed;
    ctx_->log().write("New FTP details: " + tv::ftp_url(s) + "\n");
  }
  s.http_url = normalize_url(s.http_url == "http://" ? "" : s.http_url);
  if (s.http_url.empty()) s.http_url = "http://";
  return Step::ok;
}

InstallRun::Step InstallRun::ask_passwords() {
  auto& s = ctx_->settings();
  if (s.remote) {
    if (const char* p = env("TARVOLO_FTP_PASSWORD")) {
      s.ftp_password = p;
    } else if (!console_.read_password(
                   tr("FTP password for ") + s.ftp_user + "@" + s.ftp_host + ": ", s.ftp_password)) {
      return fail(tr("No FTP password: set TARVOLO_FTP_PASSWORD or run on a terminal.")),
             Step::failed;
    }
  }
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

// The install location page: an absolute folder that exists (created level by level on Yes).
InstallRun::Step InstallRun::prepare_local_folder() {
  auto& s = ctx_->settings();
  std::string dir = trim(s.local_dir);
  for (auto& c : dir)
    if (c == '\\') c = '/';
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (dir.empty() || dir[0] != '/') return fail(tr("Please enter an absolute path.")), Step::failed;
  s.local_dir = dir;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return Step::ok;
  if (!console_.ask(dir + tr(" does not exist.\n") + tr("Would you like to create this folder?")))
    return interrupts_.load() ? Step::cancelled
                              : (fail(tr("Installation cancelled.")), Step::failed);
  for (size_t i = dir.find('/', 1); i != std::string::npos; i = dir.find('/', i + 1)) {
    const std::string level = dir.substr(0, i);
    if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) {
      const std::string m = level + "\n" + std::strerror(errno);
      ctx_->log().write("MKDIR failed:\nUnable to create folder:\n" + m + "\n");
      return fail(tr("Unable to create folder:\n") + m), Step::failed;
    }
  }
  return Step::ok;
}

InstallRun::Step InstallRun::account_check() {
  auto& flags = ctx_->check_flags();
  const bool remote = ctx_->settings().remote;
  const bool url_given = ctx_->settings().http_url != "http://";
  for (;;) {
    flags.account_checked = false;
    console_.info(tr(remote ? "Checking the FTP account" : "Checking the install folder"));
    if (!ctx_->start_check(tv::EngineTask::check_account, queue_))
      return fail(tr("Unable to start the account check.")), Step::failed;
    bool restart = false;
    ChainEvent e;
    while (!restart) {
      switch (next_event(e)) {
        case Wait::interrupted: return Step::cancelled;
        case Wait::stuck:
          if (flags.account_checked) {
            // The detection was stopped or ended without a word: as after a failed one.
            return Step::ok;
          }
          return fail(tr("The account check ended without a result.")), Step::failed;
        case Wait::event: break;
      }
      switch (e.kind) {
        case ChainEvent::check_step:
          if (e.code == tv::check_step::web_address) {
            // The web address the user gave wins over a detected one: no need to detect.
            if (url_given) {
              abort_task();
              return Step::ok;
            }
            console_.step(tr("Please wait: detecting the web address"));
          } else if (const std::string step = tv::check_step_text(e.code); !step.empty()) {
            console_.step(tr("Please wait: ") + step);
          }
          break;
        case ChainEvent::prepared:
          flags.account_checked = true;
          break;
        case ChainEvent::web_result:
          if (remote) {
            detected_ = e.ok;
            ctx_->log().write(e.ok ? "HTTP settings detection callback - success.\n"
                                   : "HTTP settings detection callback - failed.\n");
          }
          return Step::ok;
        case ChainEvent::check_failed:
          if (tv::is_clash(e.text)) {
            if (!console_.ask(tv::clash_question(ctx_->package_folder_name()))) {
              if (interrupts_.load()) return Step::cancelled;
              return fail(tr("Installation cancelled: the target folder is in use.")), Step::failed;
            }
            flags.clash_accepted = true;
            restart = true;
            break;
          }
          return fail(tv::check_failure_message(e.text, ctx_->caps, e.result_code)), Step::failed;
        default:
          break;
      }
    }
  }
}

InstallRun::Step InstallRun::web_test() {
  auto& s = ctx_->settings();
  if (!s.needs_web_address) return Step::ok;
  if (s.http_url == "http://" || s.http_url.empty()) {
    console_.warn(tr("The ") + info_->package_name +
                  tr(" installer requires access to a\nweb server for ") +
                  tr("some installation tasks.\n\n") +
                  tr("Installation can be completed by running this installer\nagain at a later "
                     "time\n") +
                  tr("(give the web address with --http-url)."));
    if (!console_.ask(tr("Install without the web server?")))
      return interrupts_.load() ? Step::cancelled
                                : (fail(tr("No web address: give it with --http-url.")),
                                   Step::failed);
    s.needs_web_address = false;
    return Step::ok;
  }
  console_.info(tr("Testing the web server at ") + s.http_url);
  if (!ctx_->start_check(tv::EngineTask::check_web_server, queue_))
    return fail(tr("Unable to start the web server test.")), Step::failed;
  int counter = 0;
  ChainEvent e;
  for (;;) {
    switch (next_event(e)) {
      case Wait::interrupted: return Step::cancelled;
      case Wait::stuck:
        return fail(tr("The web server test ended without a result.")), Step::failed;
      case Wait::event: break;
    }
    if (e.kind == ChainEvent::status && e.code != 3 && e.code != 4) {
      if (e.code == 16) counter = 0;
      ++counter;
      console_.transient("  " + tr("Please wait: Testing server capabilities (step ") +
                         std::to_string(counter) + tr(" of 23)"));
    } else if (e.kind == ChainEvent::done && e.code == tv::done::web_tested) {
      ctx_->check_flags().web_checked = true;
      console_.step(tr("The web server answers; ") + std::to_string(counter) +
                    tr(" server tests done"));
      return Step::ok;
    } else if (e.kind == ChainEvent::error && e.code == tv::error::web_test) {
      // The task's request for the web login, compared as it comes.
      if (e.text == "ACCESS")
        return fail(tr("The web server asks for a login: give --web-user NAME and set "
                       "TARVOLO_WEB_PASSWORD.")),
               Step::failed;
      return fail(e.text), Step::failed;
    }
  }
}

}  // namespace tvinstall
