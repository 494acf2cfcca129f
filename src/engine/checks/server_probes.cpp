/*
 * Uploads two test scripts to the target and then questions them over HTTP, one capability at a
 * time, collecting the answers in one ServerCaps copy. A static table fixes the order, and probe()
 * walks it, checking for a stop before each row and either calling a step or asking a yes/no
 * question through ask_flag. Order matters: the uploads must come before the requests, the uname
 * text feeds the machine probe, and the loader result decides whether loaders-loaded is asked.
 * Only the uploads, the loader version request and the uname request can end the run; other
 * failures are logged and count as a negative or empty answer.
 */
#include "engine/checks/server_probes.h"

#include <chrono>
#include <optional>
#include <thread>

#include "engine/checks/account_check.h"
#include "engine/model/engine_codes.h"
#include "engine/checks/helper_requests.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"

namespace tv {

namespace {

class Probes {
 public:
  Probes(TaskEnv& env, TaskControl& control, EngineListener* listener)
      : env_(env),
        control_(control),
        listener_(listener),
        s_(control.settings()),
        shown_(without_web_login(s_)),
        caps_(control.state().caps()) {}

  // The findings are handed over whatever probe() returns, so a run that stops halfway still
  // passes on what it learned. Fields it did not reach keep the values they had in the task's
  // state at the start.
  bool run() {
    const bool ok = probe();
    control_.state().found_caps(caps_);
    return ok;
  }

  // The probe steps, in the table's order.
  bool upload_encoded_file() { return upload(env_.package().encoded_test_file, "encoded file"); }
  bool upload_setup_script() { return upload(env_.package().setup_script, "setup script"); }
  bool loader_version_probe();
  bool uname_probe();
  bool testmode_probe();
  bool machine_probe();
  bool extension_dir_probe();
  bool can_append_probe();
  bool bad_extensions_probe();
  bool server_software_probe();
  bool loaders_loaded_probe();
  bool gzip_probe();
  bool unzip_probe();
  bool php_version_probe();

 private:
  bool probe();
  bool upload(const NamedFile& file, const char* what);
  // Sends one command to the setup script; suffix only completes the log line written on failure,
  // so it has to bring its own leading blank and line end.
  bool ask(const std::string& command, const char* suffix, std::string& reply);
  void ask_flag(Status code, const char* command, const char* suffix, uint8_t ServerCaps::*field);
  void status(Status code) {
    if (listener_) listener_->OnStatus(code);
  }
  void log(const std::string& text) { control_.log(text); }
  void log_value(Status code, int value) {
    log("Server caps id " + std::to_string(code_number(code)) + " : " + std::to_string(value) + "\n");
  }

  TaskEnv& env_;
  TaskControl& control_;
  EngineListener* listener_;
  // Taken once, so all probes of a run use the same settings even if the task's change meanwhile.
  // It must stay declared before shown_, which is initialised from it.
  SettingsSnapshot s_;
  SettingsSnapshot shown_;  // for logged addresses: no web login in them
  ServerCaps caps_;
  // Shared by the uploads, the chmod and the web requests of the run.
  CFTPClient client_;
};

// The file goes next to the utility files: by FTP for a remote target, else into the folder.
bool Probes::upload(const NamedFile& file, const char* what) {
  // The name is appended to the work path below, so one containing a path could place the file
  // outside that folder.
  if (!plain_file_name(file.name)) {
    log(std::string("Refusing to write ") + what + " with a path in its name: " + file.name + "\n");
    return false;
  }
  const std::string relative = s_.work_path + "/" + file.name;
  bool ok;
  if (s_.remote) {
    // The transfer uses the address in account; the one in shown is only written to the log.
    std::string account = ftp_login_dir_url(s_), shown = ftp_url(s_);
    if (account.back() != '/') account += '/';
    if (shown.back() != '/') shown += '/';
    log(std::string("Uploading ") + what + " to " + shown + relative + "\n");
    // Only the part after the account address is escaped here, since account is already a URL.
    ok = client_.PutData(account + url_path_escape(relative), file.data.data(), file.data.size(),
                         true, false)
             .ok();
  } else {
    std::string base = s_.local_dir;
    if (!base.empty() && base.back() != '/') base += '/';
    ok = write_local_file(base + relative, file.data);
  }
  if (!ok) {
    log("Failed!\n");
    return false;
  }
  // Recorded only after the write succeeded, together with the settings it was made under, so the
  // entry also tells which target holds the file.
  env_.created_files.add(CreatedItem{s_, relative, true, true});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

bool Probes::ask(const std::string& command, const char* suffix, std::string& reply) {
  reply.clear();
  if (client_.Get(setup_request_url(s_, command), reply, true).ok()) return true;
  log("Error testing server caps - " + setup_script_url(shown_) + suffix);
  // A failed transfer may leave part of a body behind. Clearing it lets callers ignore the return
  // value and treat an empty reply as no answer.
  reply.clear();
  return false;
}

void Probes::ask_flag(Status code, const char* command, const char* suffix,
                      uint8_t ServerCaps::*field) {
  // The status goes out before the request, so the listener knows what is being waited for.
  status(code);
  std::string reply;
  // No answer and a "no" both store 0; the log line from ask is what tells them apart. The old
  // value of the field is overwritten in either case.
  caps_.*field = ask(command, suffix, reply) && reply_truth(reply);
  log_value(code, caps_.*field);
}

// The probes in the order the server sees them. A step with a status announces it first;
// a step without one announces itself (it may be skipped, or send two). A plain yes/no
// question needs no function of its own: command, log suffix and the flag it sets.
struct Probe {
  std::optional<Status> status;
  // When this is null the row is a yes/no question, and then status, command, suffix and field
  // must all be set, because probe() uses them without checking.
  bool (Probes::*step)() = nullptr;
  const char* command = nullptr;
  const char* suffix = nullptr;
  uint8_t ServerCaps::*field = nullptr;
};

const Probe* probe_table(size_t& count) {
  using namespace probe_status;
  // Static, because the caller keeps a pointer to the rows after this function has returned.
  static const Probe kProbes[] = {
      {encoded_upload, &Probes::upload_encoded_file},
      {setup_upload, &Probes::upload_setup_script},
      {std::nullopt, &Probes::loader_version_probe},
      {uname, &Probes::uname_probe},
      {testmode, &Probes::testmode_probe},
      {uname_m, &Probes::machine_probe},
      {extension_dir, &Probes::extension_dir_probe},
      {can_write, nullptr, "can-write", " canwrite\n", &ServerCaps::can_write},
      {std::nullopt, &Probes::can_append_probe},
      {bad_extensions, &Probes::bad_extensions_probe},
      {server_software, &Probes::server_software_probe},
      {std::nullopt, &Probes::loaders_loaded_probe},
      {thread_safe, nullptr, "thread-safe", " ts\n", &ServerCaps::thread_safe},
      {cgi, nullptr, "cgi", " CGI\n", &ServerCaps::cgi},
      {debug, nullptr, "debug", " debug\n", &ServerCaps::debug},
      {test_dl, nullptr, "test-dl", " dl\n", &ServerCaps::test_dl},
      {safe_mode, nullptr, "safe-mode", " safemode\n", &ServerCaps::safe_mode},
      {extension_dir_exists, nullptr, "extension-dir-exists", " extdir exists\n",
       &ServerCaps::extension_folder_exists},
      {url_open, nullptr, "test-url-open", " url open\n", &ServerCaps::url_open},
      {gzip, &Probes::gzip_probe},
      {unzip, &Probes::unzip_probe},
      {php_version, &Probes::php_version_probe},
  };
  count = sizeof kProbes / sizeof kProbes[0];
  return kProbes;
}

bool Probes::probe() {
  size_t count = 0;
  const Probe* table = probe_table(count);
  for (size_t i = 0; i < count; ++i) {
    const Probe& p = table[i];
    // A stop takes effect between rows; a request already under way is finished first.
    if (!control_.keep_going()) return false;
    if (!p.step) {
      ask_flag(*p.status, p.command, p.suffix, p.field);  // announces itself
      continue;
    }
    if (p.status) status(*p.status);
    if (!(this->*p.step)()) return false;
  }
  return true;
}

bool Probes::loader_version_probe() {
  using namespace probe_status;
  const PackageInfo& package = env_.package();
  status(encoded_url);
  // From here on this local string hides the status constant of the same name, so the status call
  // has to stay above it.
  const std::string encoded_url = helper_script_url(s_, package.encoded_test_file.name);
  const std::string encoded_shown = helper_script_url(shown_, package.encoded_test_file.name);
  log("Encoded PHP script URL : " + encoded_shown + "\n");
  status(loader_version);
  std::string reply;
  // A failed request ends the run, but an answer that is no version does not: a missing loader is
  // a valid finding. In that case the version fields are not written, so loader_present has to be
  // looked at before them.
  if (!client_.Get(encoded_url + "?cmd=version", reply, true).ok()) {
    log("Error testing server caps - " + encoded_shown + "\n");
    return false;
  }
  if (parse_loader_version(reply, caps_.loader_major, caps_.loader_minor)) {
    caps_.loader_present = 1;
    log("Loaders present - version " + loggable_reply(reply) + "\n");
  } else {
    caps_.loader_present = 0;
    log("Loaders not present: response: \n\n" + loggable_reply(reply) + "\n\n");
  }
  return true;
}

// Fatal when the setup script does not answer: every later probe asks it.
bool Probes::uname_probe() {
  const std::string setup_shown = setup_script_url(shown_);
  log("Config script URL: " + setup_shown + "\n");
  std::string reply;
  if (!client_.Get(setup_request_url(s_, "uname"), reply, true).ok()) {
    log("Error testing server caps - " + setup_shown + "\n");
    return false;
  }
  // A request can succeed and still bring the web server's error page as its body, so the text is
  // checked as well before it is stored as the uname.
  if (reply_says_missing(reply)) {
    log("PHP setup script not found on the remote server.\n" + setup_shown + "\n");
    return false;
  }
  set_caps_text(caps_.uname, reply);
  return true;
}

bool Probes::testmode_probe() {
  std::string reply, file_mode, folder_mode;
  if (ask("testmode", " testmode\n", reply) && !reply.empty() &&
      parse_testmode(reply, file_mode, folder_mode)) {
    set_caps_text(caps_.uploaded_file_permission, file_mode);
    set_caps_text(caps_.uploaded_folder_permission, folder_mode);
  } else {
    caps_.uploaded_file_permission[0] = '\0';
  }
  log(std::string("Uploaded file permission: ") + caps_.uploaded_file_permission + "\n");
  log(std::string("Uploaded folder permission: ") + caps_.uploaded_folder_permission + "\n");
  return true;
}

bool Probes::machine_probe() {
  std::string machine_reply;
  // Asked on every system so that it appears in the log, although only the Windows branch below
  // stores it. A failure leaves it empty and does not stop the run.
  ask("uname-m", " uname-m\n", machine_reply);
  const std::string full(caps_.uname);
  // The system is the text before the first blank, or the whole text if there is none: "Linux web1
  // 5.15 x86_64" gives "Linux".
  set_caps_text(caps_.operating_system, full.substr(0, full.find(' ')));
  if (full.rfind("Win", 0) != 0) {
    const auto blank = full.rfind(' ');
    // The machine is the last word, cut to four characters: "x86_64" is stored as "x86_", while
    // "i686" stays whole. Without a blank the cut starts at the beginning of the text.
    set_caps_text(caps_.machine, full.substr(blank == std::string::npos ? 0 : blank + 1, 4));
  } else {
    set_caps_text(caps_.machine, machine_reply);
  }
  log("Server UNAME : " + loggable_reply(full) + "\n");
  log("Server UNAME -m : " + loggable_reply(machine_reply) + "\n");
  return true;
}

bool Probes::extension_dir_probe() {
  std::string reply;
  ask("extensions-dir", " ext dir\n", reply);
  set_caps_text(caps_.extension_folder, reply);
  log(std::string("PHP extensions folder: ") + caps_.extension_folder + "\n");
  return true;
}

// Appending is only worth asking when the utility file could be made writable by chmod.
bool Probes::can_append_probe() {
  // No probe sets chmod_works; it comes from the capabilities the task already held when the run
  // began.
  if (s_.remote && caps_.chmod_works) {
    std::string account = ftp_login_dir_url(s_);
    if (account.back() != '/') account += '/';
    // This has to come before the question, which tests appending under the new mode. Its result
    // is not examined, since the script's own answer settles the matter.
    client_.FTPSetPermission(account, s_.work_path + "/" + s_.utility_file_1, "666", false);
    ask_flag(probe_status::can_append, "can-append", " can append\n", &ServerCaps::can_append);
  } else {
    caps_.can_append = 0;
  }
  return true;
}

bool Probes::bad_extensions_probe() {
  std::string reply;
  ask("get-bad-extensions", " bad extensions\n", reply);
  // Both are plain substring searches, so a match inside a longer extension name counts, and an
  // empty reply clears both flags.
  caps_.debugger_extension = reply.find("dbg") != std::string::npos;
  caps_.ixed_extension = reply.find("ixed") != std::string::npos;
  log("Server caps id 40 : " + loggable_reply(reply) + "i\n");
  return true;
}

bool Probes::server_software_probe() {
  std::string reply;
  ask("server-software", " server soft\n", reply);
  // The full reply is reduced to one of three fixed names. "Apache" is looked for first and wins
  // if both names occur; an empty reply gives "Unknown".
  const char* software = reply.find("Apache") != std::string::npos ? "Apache"
                         : reply.find("IIS") != std::string::npos  ? "IIS"
                                                                    : "Unknown";
  set_caps_text(caps_.server_software, software);
  log(std::string("Server caps id 25 : ") + software + "\n");
  return true;
}

bool Probes::loaders_loaded_probe() {
  using namespace probe_status;
  // Without a loader there is nothing to ask, so no request and no status are sent, but the zero
  // is still logged to keep the list of values complete.
  if (caps_.loader_present) {
    ask_flag(loaders_loaded, "loaders-loaded", " loaders loaded\n", &ServerCaps::loaders_loaded);
  } else {
    caps_.loaders_loaded = 0;
    log_value(loaders_loaded, 0);
  }
  return true;
}

bool Probes::gzip_probe() {
  std::string reply;
  const bool gzip_answered = ask("test-gzip", " gzip\n", reply);
  // The longest reply that counts as yes is "true", so anything over ten characters is probably an
  // error page worth logging. This does not affect the flag, and a failed request never gets here
  // because ask has emptied the reply.
  if (reply.size() > 10)
    log("Error testing GZip support : response: \n\n" + loggable_reply(reply) + "\n\n");
  caps_.gzip = gzip_answered && reply_truth(reply);
  log_value(probe_status::gzip, caps_.gzip);
  return true;
}

bool Probes::unzip_probe() {
  std::string reply;
  // This script answers with a phrase inside its output instead of a yes or no, hence the
  // substring test in place of reply_truth.
  caps_.unzip = ask("test-unzip", " unzip\n", reply) && reply_says_unzip(reply);
  log_value(probe_status::unzip, caps_.unzip);
  return true;
}

bool Probes::php_version_probe() {
  std::string reply;
  ask("php-version", " PHP version\n", reply);
  log("Version of PHP installed on server : " + loggable_reply(reply) + "\n");
  set_caps_text(caps_.php_version, reply);
  // The parser writes only the parts it finds, so zeroing first turns "8.1" into 8, 1, 0 and an
  // empty reply into three zeros.
  caps_.php_major = caps_.php_minor = caps_.php_release = 0;
  parse_php_version(reply, caps_.php_major, caps_.php_minor, caps_.php_release);
  return true;
}

}  // namespace

bool run_server_probes(TaskEnv& env, TaskControl& control, EngineListener* listener) {
  return Probes(env, control, listener).run();
}

}  // namespace tv
