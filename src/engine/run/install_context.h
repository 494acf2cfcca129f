#pragma once
// The one object a run shares: package, settings, log and journal, what was found and made on
// the target, and the running engine tasks.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/created_items.h"
#include "engine/model/engine_codes.h"
#include "engine/model/server_caps.h"
#include "engine/model/task_findings.h"
#include "engine/run/task_env.h"
#include "engine/run/task_host.h"
#include "package/locale_files.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/install_record.h"
#include "state/install_settings.h"
#include "state/installer_log.h"

namespace tv {


// Default permissions: "644" for files, "755" for folders, at most three octal digits each.
struct PermissionTable {
  char file[4] = {};
  char folder[4] = {};
};

class InstallContext {
 public:
  // The log goes into `log_dir` when given, else beside the program folder (into its parent).
  InstallContext(PackageInfo& package, SectionTable& sections, const std::string& driver_path,
                 const std::string& installer_path, const std::string& version_major,
                 const std::string& version_minor, const std::string& presets_path,
                 const std::string& log_dir = {});
  ~InstallContext();
  InstallContext(const InstallContext&) = delete;
  InstallContext& operator=(const InstallContext&) = delete;

  // --- package and run ---
  PackageInfo& package() { return package_; }
  SectionTable& sections() { return sections_; }
  LocaleFiles& locale_files() { return *locale_files_; }
  InstallerLog& log() { return log_; }
  bool locale_files_extracted() const { return locale_extracted_; }
  const std::string& driver_path() const { return driver_path_; }
  const std::string& installer_path() const { return installer_path_; }
  const std::string& program_folder() const { return program_folder_; }
  int files_format() const { return files_format_; }
  const PermissionTable& permissions() const { return permissions_; }

  int chosen_action() const { return chosen_action_; }
  void set_chosen_action(int action) { chosen_action_ = action; }

  // --- settings ---
  InstallSettings& settings() { return settings_; }
  const InstallSettings& settings() const { return settings_; }
  void set_package_folder_name(const std::string& name);  // logs "Package Folder Name: "
  const std::string& package_folder_name() const { return settings_.package_folder_name; }
  void set_remote(bool v) { settings_.remote = v; }
  void set_local_dir(const std::string& v) { settings_.local_dir = v; }
  void set_http_url(const std::string& v) { settings_.http_url = v; }
  void set_http_login(const std::string& user, const std::string& password);
  void set_ftp_account(const std::string& host, int port, const std::string& user,
                       const std::string& password, const std::string& dir);
  bool needs_web_address() const { return settings_.needs_web_address; }
  void set_needs_web_address(bool v) { settings_.needs_web_address = v; }
  const std::string& work_folder_name() const { return settings_.work_folder_name; }
  void new_work_folder();
  SettingsSnapshot snapshot() const;
  // What a task started now may use of the run.
  TaskEnv task_env();

  CheckFlags& check_flags() { return check_flags_; }
  ProgressSteps& steps() { return steps_; }
  bool step(Step s) const { return steps_[static_cast<int>(s)]; }
  void set_step(Step s, bool v) { steps_[static_cast<int>(s)] = v; }
  bool clash() const { return clash_; }
  void set_clash(bool v) { clash_ = v; }

  // --- what was found and made on the target ---
  // Written on the front end's thread only: tasks send what they find in their reports, and
  // the front end hands it to apply() (which sets caps, the web address, the clash, the
  // check flags and progress steps a task found) before it acts on the report. Tasks start
  // from a copy taken when they are started.
  void apply(const TaskFindings& findings);
  ServerCaps caps;
  // Tasks add to and take from these while a page may read them: each is guarded.
  CreatedItems created_files;
  CreatedItems created_folders;
  ServerPaths server_paths;
  int64_t overall_total() const { return overall_total_.load(); }
  void set_overall_total(int64_t v) { overall_total_ = v; }
  // Parallel FTP connections of the upload: 5 at start, halved after the server refuses some.
  int connections() const { return connections_.load(); }
  void set_connections(int n) { connections_ = n < 1 ? 1 : n; }

  // --- language and documents ---
  // The interface's language as its canonical name, empty when the toolkit does not know it.
  void set_interface_language(const std::string& canonical_name) { ui_language_ = canonical_name; }
  std::string current_language() const;
  std::string localized_text(const Document& document) const;
  std::string license_text() const;
  std::string readme_text() const;
  std::string intro_file_text() const;
  std::string build_help_url(int page) const;

  // --- engine tasks ---
  // Starting, steering and stopping the run's tasks.
  TaskHost& tasks() { return tasks_; }

 private:

  PackageInfo& package_;
  SectionTable& sections_;
  std::unique_ptr<LocaleFiles> locale_files_;
  InstallerLog log_;
  InstallSettings settings_;
  CheckFlags check_flags_;
  ProgressSteps steps_{};
  PermissionTable permissions_;
  int chosen_action_ = 0;
  bool clash_ = false;
  bool locale_extracted_ = false;
  std::string driver_path_;
  std::string installer_path_;
  std::string program_folder_;
  std::string version_major_, version_minor_;
  int files_format_ = 0;
  std::string ui_language_;
  std::atomic<int64_t> overall_total_{0};
  std::atomic<int> connections_{5};

  // Last member: its threads use everything above and are stopped first.
  TaskHost tasks_{*this};
};

}  // namespace tv
