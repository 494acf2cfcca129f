// check_account: the order of the steps, the FTP capability test and the clash test.
#include "engine/checks/account_check.h"

#include <vector>

#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/checks/web_detect.h"
#include "transfer/encoders.h"
#include "transfer/ftp_error_text.h"
#include "transfer/listing_parser.h"
#include "transfer/transfer_switches.h"

namespace tv {

namespace {

// Server replies end in a line break, which would otherwise end up in the text of a failure
// report.
std::string without_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Marks the failures for which another data-connection mode or a longer wait is worth a try; a
// refusal by the server is not one of them.
bool connection_failed(TransferResult result) { return result.cannot_connect() || result.timed_out(); }

}  // namespace

AccountCheck::AccountCheck(TaskEnv& env, TaskControl& control, CheckListener& listener)
    : env_(env),
      control_(control),
      listener_(listener),
      s_(control.settings()),
      caps_(control.state().caps()) {
  account_url_ = ftp_login_dir_url(s_);
  // Relative paths are appended directly to this URL, so it has to end in a slash. Reading its
  // last character requires a URL that is not empty.
  if (account_url_.back() != '/') account_url_ += '/';
}

void AccountCheck::log(const std::string& text) {
  control_.log(!text.empty() && text.back() == '\n' ? text : text + "\n");
}

// Findings gather in this object's own copy and reach the task state only through this call.
void AccountCheck::store_caps() { control_.state().found_caps(caps_); }

void AccountCheck::run() {
  const bool remote = s_.remote;
  std::string text;
  if (remote) {
    ftp_.Open();
    listener_.OnCheckStep(check_step::network);
    bool connected = false, clash = false;
    if (!capability_test(text, connected, clash)) {
      if (stopped_) return (void)ftp_.Close();
      std::string reported = FTPErrorText(ftp_.GetLastResult(), s_.sftp);
      if (reported.empty()) reported = ftp_.GetLastCurlError();
      CheckFailure kind = CheckFailure::connection;
      if (clash) {
        kind = CheckFailure::clash;
        reported.clear();
      } else if (connected) {
        kind = CheckFailure::capability;
        reported = text;
      }
      listener_.OnCheckFailed(ftp_.GetLastResponseCode(), ftp_.GetLastResult(), kind, reported);
      ftp_.Close();
      return;
    }
  }
  auto failed = [&] {
    log(text);
    // Before the report: the page composes its message with the capabilities found.
    store_caps();
    if (remote)
      listener_.OnCheckFailed(ftp_.GetLastResponseCode(), ftp_.GetLastResult(),
                              CheckFailure::connection, text);
    else
      listener_.OnCheckFailed(0, TransferResult(), CheckFailure::connection, text);
    ftp_.Close();
  };
  if (!checkpoint()) return (void)ftp_.Close();
  listener_.OnCheckStep(check_step::work_folder);
  if (!create_folders(text)) return failed();
  if (remote) create_mode_test_folder();
  store_caps();
  if (!checkpoint()) return (void)ftp_.Close();
  listener_.OnCheckStep(check_step::utility_file_1);
  if (!write_utility_file(env_.package().utility_file_1, 1, text)) return failed();
  if (!checkpoint()) return (void)ftp_.Close();
  listener_.OnCheckStep(check_step::utility_file_2);
  if (!write_utility_file(env_.package().utility_file_2, 2, text)) return failed();
  listener_.OnPrepared();
  ftp_.Close();
  if (remote)
    detect_web_address(control_, listener_);
  else
    listener_.OnWebResult(false);
}

bool AccountCheck::checkpoint() {
  // Once stopped, the flag stays set and the control is not asked again, so later checkpoints
  // agree.
  if (!stopped_ && !control_.keep_going()) stopped_ = true;
  return !stopped_;
}

bool AccountCheck::capability_test(std::string& text, bool& connected, bool& clash) {
  // Keeping the steps in their own method lets the capabilities be stored on each way out, also
  // after a failure halfway.
  const bool ok = capability_steps(text, connected, clash);
  store_caps();
  return ok;
}

bool AccountCheck::capability_steps(std::string& text, bool& connected, bool& clash) {
  TaskState& state = control_.state();
  const CheckFlags& flags = state.flags();
  // An accepted clash skips the login and clash steps below, so connected must start out true for
  // a later failure to be reported as a missing capability and not as a failed connection.
  connected = flags.clash_accepted;
  if (!checkpoint()) return false;
  if (!flags.clash_accepted) {
    if (!ftp_.FTPChangeDir(ftp_login_url(s_), "/", true).ok()) {
      text = without_line_end(ftp_.GetLastResponse());
      return false;
    }
    connected = true;
    state.found_clash(false);
    if (clash_test()) {
      clash = true;
      log("Install target clash. Prompting whether to continue.");
      // Recorded before returning, so that the state knows of the clash when the failure is
      // reported.
      state.found_clash(true);
      return false;
    }
  }

  if (!checkpoint()) return false;
  listener_.OnCheckStep(check_step::create_folders);
  create_ftp_folder_path();
  if (!create_folders(text)) {
    caps_.mkdir_ok = 0;
    log("FTP Test : mkdir FAILED. Curl Error: " + text);
    return false;
  }
  caps_.mkdir_ok = 1;

  if (!checkpoint()) return false;
  listener_.OnCheckStep(check_step::upload_files);
  const NamedFile& probe = env_.package().utility_file_1;
  if (!upload_test(text)) {
    caps_.upload_ok = 0;
    log("FTP Test : upload file FAILED. CURL error: " + text);
    return false;
  }
  caps_.upload_ok = 1;

  if (!checkpoint()) return false;
  listener_.OnCheckStep(check_step::overwrite_files);
  const std::string probe_url = account_url_ + url_path_escape(work_file(probe.name));
  // The one step whose failure does not end the test: the result is stored and logged, and the
  // deletion follows either way.
  caps_.overwrite_ok =
      ftp_.PutData(probe_url, probe.data.data(), probe.data.size(), true, true).ok();
  if (!caps_.overwrite_ok) log("FTP Test : overwrite FAILED\n");

  if (!checkpoint()) return false;
  listener_.OnCheckStep(check_step::delete_files);
  if (!ftp_.FTPDelete(account_url_, work_file(probe.name), true).ok()) {
    caps_.delete_ok = 0;
    text = without_line_end(ftp_.GetLastResponse());
    log("FTP Test : remove file FAILED\n");
    return false;
  }
  caps_.delete_ok = 1;
  // The upload test listed the probe as a created item; it is gone now, so the entry goes too.
  env_.created_files.remove(work_file(probe.name));
  // Only a target that was found in use can hold an earlier .htaccess. With package folder "shop"
  // the path is "shop/.htaccess"; a failed deletion is logged and the test goes on.
  if (state.clash() && env_.package().remove_old_htaccess) {
    log("Removing previous .htaccess\n");
    const std::string& folder = s_.package_folder_name;
    const std::string target = folder.empty() ? ".htaccess" : folder + "/.htaccess";
    if (!ftp_.FTPDelete(account_url_, target, true).ok())
      log("Unable to remove .htaccess: " + ftp_.GetLastResponse());
  }

  if (!checkpoint()) return false;
  listener_.OnCheckStep(check_step::remove_folders);
  const std::string tmp = s_.work_path + "/tmp";
  if (!flags.work_folders_created) {
    log("No need to delete tmp folder\n");
  } else {
    log("Deleting tmp folder at " + tmp);
    if (!ftp_.FTPRmDir(account_url_, tmp, true).ok()) {
      log("Failed!\n");
      log("FTP Test : remove dir FAILED\n");
      caps_.rmdir_ok = 0;
      text = without_line_end(ftp_.GetLastResponse());
      return false;
    }
    // The set of work folders is no longer complete without tmp, and the list of created folders
    // must not name it either. A later create_folders sets the flag again.
    state.found_work_folders_created(false);
    env_.created_folders.remove(tmp);
  }
  caps_.rmdir_ok = 1;
  return true;
}

// The first upload decides the data-connection mode for the rest of the run: a server (or a
// firewall in front of it) that refuses passive connections is tried in active mode, then
// both again with a longer wait.
bool AccountCheck::upload_test(std::string& text) {
  struct Rung {
    const char* line;
    bool active;
    long timeout;
  };
  static const Rung ladder[] = {
      {nullptr, false, 5},
      {"Unable to connect. Firewall problem? Switching mode\n", true, 5},
      {"Unable to connect. Increasing timeout, switching mode\n", false, 15},
      {"Switching mode again, last try.\n", true, 15},
  };
  const NamedFile& probe = env_.package().utility_file_1;
  const std::string url = account_url_ + url_path_escape(work_file(probe.name));
  TransferResult result;
  for (const Rung& rung : ladder) {
    // The first rung has no line, as nothing has failed yet. Before each further try the user can
    // stop the ladder.
    if (rung.line) {
      if (!checkpoint()) return false;
      log(rung.line);
    }
    SetActiveMode(rung.active);
    ftp_.connect_timeout = rung.timeout;
    result = ftp_.PutData(url, probe.data.data(), probe.data.size(), false, true);
    // Success ends the ladder, but so does a refusal by the server, since that proves the
    // connection works. The mode and timeout of this rung then stay in force.
    if (!connection_failed(result)) break;
  }
  if (connection_failed(result)) log("Unable to connect in either active or passive mode.\n");
  if (!result.ok()) {
    text = ftp_.GetLastCurlError();
    return false;
  }
  // Listed at once, so the probe is on record if the run ends before the deletion step.
  add_file(work_file(probe.name));
  return true;
}

bool AccountCheck::clash_test() {
  // If the package folder cannot be entered there is nothing to clash with. A listing that fails
  // also counts as no clash.
  if (!ftp_.FTPChangeDir(account_url_, s_.package_folder_name, true).ok()) return false;
  std::string listing;
  if (!list_target(listing)) return false;
  std::vector<ListingEntry> entries;
  parse_listing(listing, entries);
  for (const auto& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    // Without a package folder name the target is the account folder itself, so one entry besides
    // "." and ".." is enough.
    if (s_.package_folder_name.empty() || e.name == s_.package_folder_name) return true;
  }
  return false;
}

// Tries the listing in the current mode, then in active mode, then in passive mode with a 15
// second connection timeout. A first failure that is not a connection problem returns at once. The
// mode chosen here is provisional, as upload_test sets mode and timeout again from its first rung.
bool AccountCheck::list_target(std::string& out) {
  const TransferResult result = ftp_.FTPList(account_url_, out, 30, true);
  if (result.ok()) return true;
  if (!connection_failed(result)) return false;
  log("FTP test listing unable to connect. Firewall problem? Switching mode\n");
  SetActiveMode(true);
  if (ftp_.FTPList(account_url_, out, 30, true).ok()) return true;
  log("FTP test listing: Unable to connect. Increasing timeout, switching mode\n");
  ftp_.connect_timeout = 15;
  SetActiveMode(false);
  return ftp_.FTPList(account_url_, out, 30, true).ok();
}

}  // namespace tv
