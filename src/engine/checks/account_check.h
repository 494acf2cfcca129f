#pragma once
// The check_account task's work: what the FTP account allows, whether the target folder is
// already used, the package, work and tmp folders, and the two utility files. What it finds
// goes into the task's findings (capabilities, the clash, the work-folder flag); what it makes
// into the context's guarded lists of created items.
#include <set>
#include <string>

#include "engine/model/listeners.h"
#include "engine/model/server_caps.h"
#include "engine/run/task_control.h"
#include "state/install_settings.h"
#include "transfer/ftp_client.h"

namespace tv {

class TaskEnv;
struct NamedFile;

class AccountCheck {
 public:
  AccountCheck(TaskEnv& env, TaskControl& control, CheckListener& listener);

  // The whole task for a remote or local target, ending with the web address detection
  // (remote) or OnWebResult false (local).
  void run();

  // The pieces, each reporting nothing itself unless said.
  bool capability_test(std::string& text, bool& connected, bool& clash);
  // True when the target folder holds the package folder (or, without a package-folder
  // name, anything folder-like).
  bool clash_test();
  bool create_folders(std::string& text);
  bool write_utility_file(const NamedFile& file, int which, std::string& text);

  const ServerCaps& caps() const { return caps_; }

 private:
  bool capability_steps(std::string& text, bool& connected, bool& clash);
  // keep_going, remembered: once stopped the task ends without another report.
  bool checkpoint();
  bool create_remote_folders(std::string& text);
  bool create_local_folders(std::string& text);
  bool create_remote_folder(const std::string& path, bool temporary, std::string& text);
  void discover_chmod(const std::string& tmp_path);
  void create_ftp_folder_path();
  void create_mode_test_folder();
  bool upload_test(std::string& text);
  bool list_target(std::string& out);
  void add_folder(const std::string& path, bool temporary);
  void add_file(const std::string& path);
  void log(const std::string& text);
  void store_caps();
  std::string work_file(const std::string& name) const { return s_.work_path + "/" + name; }
  std::string local_path(const std::string& relative) const;

  TaskEnv& env_;
  TaskControl& control_;
  CheckListener& listener_;
  SettingsSnapshot s_;
  // Folders this check made on the server, not removed since.
  std::set<std::string> made_here_;
  ServerCaps caps_;
  CFTPClient ftp_;
  std::string account_url_;  // carries the FTP password: never logged
  bool stopped_ = false;
};

// A name from the package used as one file name inside the work folder: no separators,
// nothing that climbs out.
bool plain_file_name(const std::string& name);

// Writes a regular file in a local folder, never through a link planted in its place;
// false with errno set.
bool write_local_file(const std::string& path, const std::string& data);

}  // namespace tv
