// Task 0: the package files sent to the FTP server through the upload pool, then their
// permissions set when the server accepts SITE chmod. The creation journal makes a repeated
// run continue where the last one stopped.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/model/installation_chain_messages.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"
#include "platform/translate.h"
#include "engine/pool/owned_pool.h"
#include "engine/pool/upload_pool.h"
#include "engine/unpack/archive_upload.h"
#include "engine/unpack/upload_way.h"

namespace tv {

namespace {

// The pool's progress, shown through the context's package TransferProgress.
class UploadProgressAdapter : public PoolProgress {
 public:
  explicit UploadProgressAdapter(TransferProgress& progress) : progress_(progress) {}
  bool OnProgress(double, double, double upload_total, double uploaded, const std::string& label,
                  int index, int count) override {
    // Only the thread holding the reading turn reports, one at a time.
    progress_.done_before = bytes_done.load();
    progress_.sent_this_run_before = bytes_uploaded.load();
    return progress_.OnTransfer(0, 0, static_cast<int64_t>(upload_total),
                                static_cast<int64_t>(uploaded), label, index, count);
  }
  void OnStage(Status status) override {
    if (EngineListener* l = progress_.listener.load()) l->OnStatus(status);
  }

 private:
  TransferProgress& progress_;
};

class UploadTask {
 public:
  explicit UploadTask(InstallerWorkerThread& worker)
      : worker_(worker), env_(worker.env()), adapter_(*worker.upload_progress) {}

  bool run();

 private:
  PoolSetup setup(PoolProgress* progress) {
    PoolSetup s;
    s.use_server_perms = env_.package().use_server_perms;
    s.single_pass_permissions = env_.package().single_pass_permissions;
    s.caps = worker_.state().caps();
    s.progress = progress;
    s.listener = worker_.reports();
    s.log = &env_.log();
    s.base_path = worker_.settings().package_folder_name;
    // The work folder lies inside the package folder.
    s.package_folder_exists = worker_.state().flags().work_folders_created;
    return s;
  }
  int connections() const { return multi_connection_ ? env_.connections() : 1; }
  // Runs `job` with the pool reachable by pause, resume and abort; the pool is gone after.
  // False when it was aborted, even once the job had ended: the cancel must stop the task.
  bool with_pool(PoolProgress* progress, const std::function<bool(UploadPool&)>& job) {
    return run_with_pool(worker_, setup(progress), job);
  }
  bool upload_pass(int format);
  // The archive unpacked on the server; false when the task is to end (stopped, or an error
  // was reported). `fell_back` tells the caller to upload file by file instead.
  bool archive_pass(int format, bool& fell_back);
  UploadWay upload_way();
  bool open_reader(archive& reader);
  void report_package_error(const std::string& message);
  void report_damage(const std::string& damage);
  // False when the task was stopped while the user was asked or the files were removed.
  bool offer_removal_of_other_targets(const SettingsSnapshot& settings);
  bool permission_pass();

  InstallerWorkerThread& worker_;
  TaskEnv& env_;
  UploadProgressAdapter adapter_;
  std::vector<WorkItem> permission_list_;
  int file_count_ = 0;
  // Always on; with it off the pool would use one connection.
  bool multi_connection_ = true;
};

bool UploadTask::run() {
  worker_.log("Upload Package\n");
  const PackageInfo& pkg = env_.package();
  worker_.log("upload_as_archive: " + std::to_string(pkg.upload_as_archive ? 1 : 0) + "\n");
  const int64_t average = average_file_size(pkg.item_count, pkg.byte_count);
  worker_.log("Average size: " + std::to_string(average) +
              (average > kLargeAverageSize ? ": large.\n" : ": small.\n"));
  const int format = env_.files_format();
  const UploadWay way = upload_way();
  if (format == files_zip || format == files_tar_gz) {
    worker_.log(format == files_zip ? "Upload Package :: Zip Compression - will upload uncompressed\n"
                                    : "Upload Package :: GZip Compression\n");
    worker_.log(upload_way_log_line(way));
    bool fell_back = !way.archive;
    if (way.archive && !archive_pass(format, fell_back)) return false;
    // The script has set the modes the package asks for.
    if (!fell_back) return true;
    if (!upload_pass(format)) return false;
  } else {
    report_damage(kUnknownFilesFormat);
    return false;
  }
  if (!worker_.state().caps().chmod_works) return true;
  if (!worker_.keep_going()) return false;
  worker_.log("Setting package permissions\n");
  return permission_pass();
}

void UploadTask::report_package_error(const std::string& message) {
  worker_.log("Error uploading package : " + message + "\n");
  if (EngineListener* l = worker_.reports()) l->OnError(error::upload, message, false, false, -1);
}

void UploadTask::report_damage(const std::string& damage) {
  worker_.log("The package files are damaged: " + damage + "\n");
  if (EngineListener* l = worker_.reports())
    l->OnError(error::package_damaged, package_damaged_message(), false, false, -1);
}

bool UploadTask::open_reader(archive& reader) {
  const SectionTable& t = env_.sections();
  if (reader.OpenSection(t.path, t.files_offset, t.files_length)) return true;
  if (!reader.damage().empty()) {
    report_damage(reader.damage());
    return false;
  }
  report_package_error(tr("Unable to open package.\nFile: ") + t.path + tr("\nPosition: ") +
                       std::to_string(t.files_offset) + tr("\nSize: ") +
                       std::to_string(t.files_length));
  return false;
}

// Files uploaded under other settings (another server or folder) are left behind there;
// the user decides whether to remove them before the journal forgets them.
bool UploadTask::offer_removal_of_other_targets(const SettingsSnapshot& settings) {
  CreationJournal& journal = env_.log().journal();
  if (!journal.settings_changed(kKindFtp, settings)) return true;
  if (EngineListener* l = worker_.reports())
    l->OnError(error::upload,
               tr("Settings changed.\nDelete installation files created with previous settings?"),
               false, true, -1);
  const int answer = worker_.wait_answer();
  // An abort also releases the question: it is no answer.
  if (!worker_.keep_going()) return false;
  if (answer == answer_cancel) {
    journal.forget_entries_made_elsewhere(kKindFtp, settings);
    return true;
  }
  std::vector<JournalEntry> entries;
  journal.entries_of_kind(kKindFtp, entries);
  const std::vector<WorkItem> old = delete_items(
      entries, [&](const JournalEntry& e) { return same_target(kKindFtp, e.settings, settings); });
  std::vector<WorkItem> removed;
  const bool completed = with_pool(nullptr, [&](UploadPool& pool) {
    pool.SetDeleteProgress(&worker_.removal_forwarder());
    pool.SetJobTotals(0, static_cast<int>(old.size()));
    const bool ran = pool.RunJob(connections(), old, UploadPool::kDelete);
    removed = pool.Removed();
    return ran;
  });
  if (completed) {
    journal.forget_entries_made_elsewhere(kKindFtp, settings);
    return true;
  }
  // Cancelled: what is still there stays journaled, so that the rollback or the next run can
  // take it away.
  std::unordered_multimap<std::string, const InstallSettings*> gone;
  for (const WorkItem& item : removed) gone.emplace(item.path, &item.account);
  journal.forget_entries_made_elsewhere(kKindFtp, settings, [&](const JournalEntry& e) {
    const auto [from, to] = gone.equal_range(e.path);
    for (auto it = from; it != to; ++it)
      if (same_target(kKindFtp, *it->second, e.settings)) return true;
    return false;
  });
  return false;
}

bool UploadTask::upload_pass(int format) {
  const SettingsSnapshot settings = worker_.settings();
  if (!offer_removal_of_other_targets(settings) || !worker_.keep_going()) return false;
  std::unique_ptr<archive> reader = make_reader(format);
  if (!reader || !open_reader(*reader)) return false;
  return with_pool(&adapter_, [&](UploadPool& pool) {
    // The first pass lists the entries; the archive is read again for the upload itself.
    const bool listed = pool.BuildList(*reader, settings, permission_list_);
    reader->CloseSection();
    if (!listed) {
      if (pool.damaged())
        report_damage(pool.refusal());
      else
        report_package_error(pool.refusal());
      return false;
    }
    if (!open_reader(*reader)) return false;
    pool.SetReader(reader.get());
    TransferProgress& progress = *worker_.upload_progress;
    progress.overall_total = pool.TotalBytes();
    progress.current = progress.done_before = progress.sent_this_run_before = 0;
    env_.set_overall_total(pool.TotalBytes());
    file_count_ = pool.FileCount();
    const bool delete_first = !worker_.state().caps().overwrite_ok && worker_.state().clash();
    const bool ok = pool.RunUpload(connections(), settings, delete_first);
    reader->CloseSection();
    return ok;
  });
}

UploadWay UploadTask::upload_way() {
  UploadWayFacts facts;
  const SettingsSnapshot& s = worker_.settings();
  facts.mode = s.upload_mode;
  facts.package_asks = env_.package().upload_as_archive;
  facts.remote = s.remote;
  facts.web_passed = worker_.state().flags().web_checked && worker_.state().flags().web_result;
  facts.php_gzip = worker_.state().caps().gzip;
  facts.files_format = env_.files_format();
  facts.average_size = average_file_size(env_.package().item_count, env_.package().byte_count);
  return choose_upload_way(facts);
}

bool UploadTask::archive_pass(int format, bool& fell_back) {
  fell_back = false;
  const SettingsSnapshot settings = worker_.settings();
  if (!offer_removal_of_other_targets(settings) || !worker_.keep_going()) return false;
  std::unique_ptr<archive> reader = make_reader(format);
  if (!reader || !open_reader(*reader)) return false;
  TransferProgress& progress = *worker_.upload_progress;
  progress.overall_total = env_.sections().files_length;
  progress.current = progress.done_before = progress.sent_this_run_before = 0;
  ArchiveUploadSetup setup;
  setup.env = &env_;
  setup.control = &worker_;
  setup.listener = worker_.reports();
  setup.upload_progress = &adapter_;
  setup.server_perms = env_.package().use_server_perms;
  setup.chmod_works = worker_.state().caps().chmod_works;
  setup.zip = format == files_zip;
  setup.connections = connections();
  ArchiveUpload upload(setup);
  const ArchiveUpload::Outcome outcome = upload.run(*reader);
  reader->CloseSection();
  switch (outcome) {
    case ArchiveUpload::Outcome::done:
      env_.set_overall_total(upload.total_bytes());
      file_count_ = upload.file_count();
      worker_.log("The package was unpacked on the server.\n");
      return true;
    case ArchiveUpload::Outcome::fall_back:
      worker_.log("Upload file by file: " + upload.why() + "\n");
      fell_back = true;
      return worker_.keep_going();
    case ArchiveUpload::Outcome::failed:
      report_package_error(tr("Unpacking on the server failed: ") + upload.why());
      return false;
    default:
      return false;
  }
}

bool UploadTask::permission_pass() {
  if (worker_.permission_listener) worker_.permission_listener->OnStatus(status::permissions);
  return with_pool(&adapter_, [&](UploadPool& pool) {
    pool.SetPermissionProgress(worker_.permission_listener);
    pool.SetJobTotals(env_.sections().files_length, file_count_);
    return pool.RunJob(connections(), permission_list_, UploadPool::kPermissions);
  });
}

}  // namespace

void run_upload_package(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  TransferProgress& progress = *worker.upload_progress;
  progress.Begin();
  if (env.step(Step::package_uploaded)) {
    progress.Finish();
    return;
  }
  UploadTask task(worker);
  if (task.run()) progress.Finish();
}

}  // namespace tv
