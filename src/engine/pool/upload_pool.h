#pragma once
// The multi-connection upload pool: one job (upload, delete or permissions) run over
// several kept FTP connections at once, one CFTPThread per connection.
//
// Upload: with more than one connection the package's folders are made first, shared among
// the connections; then files are taken strictly in archive order and file k goes to thread
// k mod n.
// A reading turn passes round a ring of read gates so that exactly one thread reads the
// forward-only archive at a time, and a ring of wake gates lets the next thread prepare
// its file (folders, DELE, STOR) while the previous one still sends data: at once after a
// small file, and 16 KB before the end of a big one (more when the measured rate is high).
//
// Delete and permissions: the items run in waves, children before their folders.
//
// Every lock and gate is a counting semaphore (locks start at 1, gates at 0).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include "platform/counting_semaphore.h"
#include <string>
#include <vector>

#include "engine/model/engine_codes.h"
#include "engine/model/listeners.h"
#include "engine/model/server_caps.h"
#include "engine/run/upload_pool_control.h"
#include "package/archive.h"
#include "state/install_settings.h"
#include "transfer/ftp_client.h"
#include "engine/pool/upload_pool_item.h"

namespace tv {

class InstallerLog;
class CFTPThread;
class TaskControl;

// The upload task's progress sink, with the byte counters the pool keeps for it.
class PoolProgress : public CTransferListener {
 public:
  std::atomic<int64_t> current_file{0};
  std::atomic<int64_t> bytes_done{0};      // files finished, skipped ones included
  std::atomic<int64_t> bytes_uploaded{0};  // files sent in this run
  // An upload stage begins: status::folder_structure, then status::archive_upload.
  virtual void OnStage(Status) {}
};

struct PoolSetup {
  bool use_server_perms = false;
  bool single_pass_permissions = false;
  ServerCaps caps;
  PoolProgress* progress = nullptr;   // upload job; not owned
  EngineListener* listener = nullptr; // errors; not owned
  InstallerLog* log = nullptr;        // log lines and the creation journal; not owned
  std::string base_path;              // the package folder below the account's FTP folder
  // The account check made or found the package folder in this run: no connection tries it.
  bool package_folder_exists = false;
  // The token of the task that runs the pool: its pause holds every connection at its next
  // block and its stop ends the job. Not owned; none for a pool run on its own.
  TaskControl* control = nullptr;
};

class UploadPool : public UploadPoolControl {
 public:
  enum JobKind { kUpload = 0, kDelete = 2, kPermissions = 3 };

  explicit UploadPool(PoolSetup setup);
  ~UploadPool() override;
  UploadPool(const UploadPool&) = delete;
  UploadPool& operator=(const UploadPool&) = delete;

  // Walks the whole archive (already open) and builds the upload list and the totals; every
  // item carries `settings` as its account. False, with refusal() set, when an entry name
  // would climb out of the package folder or the archive is damaged.
  bool BuildList(archive& reader, const InstallSettings& settings, std::vector<WorkItem>& out);
  const std::string& refusal() const { return refusal_; }
  // Set with refusal() when the archive itself is damaged: the listing pass reads every
  // entry, so a damaged package is found before anything is sent.
  bool damaged() const { return damaged_; }

  // The reader RunUpload streams from, opened again at the start of the section.
  void SetReader(archive* reader) { reader_ = reader; }
  int64_t TotalBytes() const { return total_bytes_; }
  int FileCount() const { return file_count_; }

  // Before RunJob: where its progress goes, and the totals the events carry.
  void SetDeleteProgress(RemovalProgressListener* sink) { delete_sink_ = sink; }
  void SetPermissionProgress(PermissionListener* sink) { permission_sink_ = sink; }
  void SetJobTotals(int64_t bytes, int files) {
    total_bytes_ = bytes;
    file_count_ = files;
  }

  // Blocks until every thread has ended. True when every file is on the server; false after
  // Abort, a reported error, or when a job is already running.
  bool RunUpload(int connections, const SettingsSnapshot& settings, bool delete_first);
  // kind kDelete or kPermissions; each item carries its own account. Blocks; true unless
  // aborted or (permissions) an error was reported. Delete failures are skipped silently.
  // A delete job needs nothing of PoolSetup (log optional); folders are removed only after
  // every item below them, so any order of items will do.
  bool RunJob(int connections, const std::vector<WorkItem>& items, int kind);
  // After a delete job: the items the server did remove.
  std::vector<WorkItem> Removed();

  // Callable from any thread: ends the running job and waits until it has ended.
  void Abort();
  // Abort was called, during the run or after it.
  bool Aborted() const { return aborted_.load(); }
  void Pause();
  void Resume();
  // The overall rate in KB/s the actions page measured; chooses the read size.
  void SetThrottle(int kilobytes_per_second);

  // After an error report the job waits this long for the page's Abort before it aborts
  // itself, so that no thread is left waiting on a gate of a broken ring.
  std::chrono::milliseconds error_time_limit{std::chrono::seconds(60)};

  // UploadPoolControl (the worker thread's cancel and speed hint; pause and resume go to the
  // task's token, which the connections obey).
  // The page's cancel: every connection is told to stop, and the job ends by itself without
  // anyone waiting for it here.
  void cancel() override { stop_all(true); }
  void set_throttle(int kilobytes_per_second) override { SetThrottle(kilobytes_per_second); }

 private:
  friend class CFTPThread;
  friend class PoolEntrySource;

  // --- called by the threads ---
  bool stopping() const { return stop_.load(); }
  // Next item and, for files, its progress index: its place among the files, counted from 0.
  // False when the list is empty.
  bool take_item(WorkItem& item, int& index);
  enum class Folder { claimed, busy, exists };
  Folder claim_folder(const std::string& prefix);
  void folder_exists(const std::string& prefix);
  // The next folder of the package to make before the files go; false when none is left.
  bool next_planned_folder(std::string& path);
  std::size_t journal_add(bool is_file, const std::string& path, int64_t size);
  void journal_done(std::size_t index);
  void journal_withdraw(std::size_t index);
  bool was_created(const std::string& path) const;
  void take_turn(CFTPThread& thread);
  // Moves to the next file entry and opens its data; null when the archive ends early.
  ArchiveStream* open_next_file();
  bool skip_next_file();
  void nearly_done(int thread);
  void finished_reading(int thread);
  void file_read(int64_t size, bool uploaded);
  void item_done(const WorkItem& item);
  void write_log(const std::string& line);
  // Several lines kept together in the log.
  void write_log_lines(const std::vector<std::string>& lines);
  // Only the first error of a job is reported; it pauses the pool (its own hold, apart from
  // the task's pause) until the page's answer stops it.
  void report_error(TransferResult result, const std::string& text);
  void pass_pause_gate();
  bool forward_progress(double dt, double d, double ut, double u, const std::string& label,
                        int index, int count);
  std::size_t chunk_size(bool sftp);
  // How many bytes before the end of a file the next thread is woken.
  int64_t wake_ahead();
  int thread_count() const { return static_cast<int>(threads_.size()); }

  // --- the run ---
  bool begin_run();
  // Lists the folders of the pending items, in list order, for the connections to make first.
  void plan_folders();
  void run_threads(int connections, int kind, bool delete_first, bool give_turn);
  void stop_all(bool aborted);
  void end_run();

  PoolSetup setup_;
  std::string refusal_;
  bool damaged_ = false;
  archive* reader_ = nullptr;
  int64_t total_bytes_ = 0;
  int file_count_ = 0;
  SettingsSnapshot template_;
  int job_kind_ = kUpload;
  RemovalProgressListener* delete_sink_ = nullptr;
  PermissionListener* permission_sink_ = nullptr;

  std::vector<WorkItem> work_;   // the pending items
  std::size_t next_item_ = 0;
  int taken_files_ = 0;
  std::map<std::string, int> folders_;  // 2 being created, 1 exists
  std::vector<std::string> planned_folders_;  // every folder the files need, parents first
  std::size_t next_planned_ = 0;
  ArchiveEntry current_;
  int job_items_ = 0, items_done_ = 0;
  int job_files_ = 0, files_done_ = 0;  // the job's items that are files
  std::vector<WorkItem> removed_;  // delete job; guarded by the item-done lock
  int64_t job_bytes_ = 0;
  std::atomic<int> throttle_{0};

  std::vector<std::unique_ptr<CFTPThread>> threads_;
  std::atomic<bool> stop_{false}, aborted_{false}, error_reported_{false};
  std::atomic<bool> running_{false}, paused_{false};
  std::atomic<bool> files_going_{false};  // the archive_upload stage was announced
  std::chrono::steady_clock::time_point error_time_;

  tv::counting_semaphore<> end_gate_{0};
  tv::counting_semaphore<> ended_{0};      // one count per ended thread
  tv::counting_semaphore<1> threads_lock_{1};
  tv::counting_semaphore<1> list_lock_{1};
  tv::counting_semaphore<1> report_lock_{1};
  tv::counting_semaphore<> pause_gate_{1};
  tv::counting_semaphore<1> folder_lock_{1};
  tv::counting_semaphore<1> record_lock_{1};
  tv::counting_semaphore<1> log_lock_{1};
  tv::counting_semaphore<1> item_done_lock_{1};
};

}  // namespace tv
