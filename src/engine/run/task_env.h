#pragma once
// What a task may use of the run, handed to it when it is made (InstallContext::make_thread)
// in place of the whole context: the package and its sections, the log, what this run made on
// the target, and the few figures the tasks and the front end share. The rest of what a task
// knows comes with its thread: the settings snapshot, its state (TaskState), its report sink
// and its control token.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/model/created_items.h"
#include "state/install_record.h"

namespace tv {

class InstallerLog;
class PackageInfo;
struct SectionTable;

// Index into the progress steps.
enum class Step : int {
  package_uploaded = 0,
  reserved = 1,
  product_verified = 2,
  post_install_script = 3,
  product_configured = 4,
};

class TaskEnv {
 public:
  TaskEnv(PackageInfo& package, SectionTable& sections, InstallerLog& log,
          CreatedItems& created_files, CreatedItems& created_folders, ServerPaths& server_paths,
          std::atomic<int64_t>& overall_total)
      : created_files(created_files),
        created_folders(created_folders),
        server_paths(server_paths),
        package_(package),
        sections_(sections),
        log_(log),
        overall_total_(overall_total) {}

  PackageInfo& package() const { return package_; }
  SectionTable& sections() const { return sections_; }
  InstallerLog& log() const { return log_; }
  // Guarded lists a page may read while the task adds to them.
  CreatedItems& created_files;
  CreatedItems& created_folders;
  ServerPaths& server_paths;

  // As they were when the task was made.
  int files_format() const { return files_format_; }
  int connections() const { return connections_; }
  bool step(Step s) const { return steps_[static_cast<int>(s)]; }
  const std::string& current_language() const { return language_; }
  void set_start_figures(int files_format, int connections, const ProgressSteps& steps,
                         std::string language) {
    files_format_ = files_format;
    connections_ = connections;
    steps_ = steps;
    language_ = std::move(language);
  }

  // The size of the package's files, found by the task that reads them; the front end and
  // the removal read it.
  int64_t overall_total() const { return overall_total_.load(); }
  void set_overall_total(int64_t v) { overall_total_ = v; }

 private:
  PackageInfo& package_;
  SectionTable& sections_;
  InstallerLog& log_;
  std::atomic<int64_t>& overall_total_;
  int files_format_ = 0;
  int connections_ = 1;
  ProgressSteps steps_{};
  std::string language_;
};

}  // namespace tv
