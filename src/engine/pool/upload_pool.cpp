#include "engine/pool/upload_pool.h"

#include <algorithm>
#include <set>
#include <thread>

#include "package/safe_path.h"
#include "state/installer_log.h"
#include "platform/sem_guard.h"
#include "transfer/ftp_error_text.h"
#include "engine/pool/upload_pool_thread.h"
#include "engine/run/task_control.h"

namespace tv {

namespace {
// Gates are opened this often at a stop: no path of a stopping thread waits more than twice.
constexpr int kStopCounts = 4;
constexpr auto kRunPoll = std::chrono::milliseconds(100);

// The entry's path below the account folder: its first folder becomes the package folder.
std::string item_path(const std::string& base, const std::string& name) {
  // With the base "/www/shop", "pkg/a/b.txt" becomes "/www/shop/a/b.txt"; with an empty base it
  // becomes "a/b.txt", and the folder "pkg/" becomes an empty path, which BuildList leaves out. A
  // name without a slash is kept as it is.
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos) return name;
  return base.empty() ? name.substr(slash + 1) : base + name.substr(slash);
}
}  // namespace

UploadPool::UploadPool(PoolSetup setup) : setup_(std::move(setup)) {}

UploadPool::~UploadPool() {
  // The threads were given a reference to this pool, so a run still going must be stopped first.
  if (running_.load()) Abort();
}

// `out` is filled only on success. After a failure it is empty, the refusal text holds the reason,
// and damaged_ tells a broken archive from a refused one.
bool UploadPool::BuildList(archive& reader, const InstallSettings& settings,
                           std::vector<WorkItem>& out) {
  total_bytes_ = 0;
  file_count_ = 0;
  work_.clear();
  refusal_.clear();
  damaged_ = false;
  out.clear();
  ArchiveEntry e;
  while (reader.NextEntry(e)) {
    const std::string name = e.name;
    // A name that climbs out of the package folder would land anywhere in the account.
    const std::string reason = unsafe_name_reason(name);
    if (!reason.empty()) {
      refusal_ = "Refused package entry \"" + name + "\": " + reason;
      return false;
    }
    total_bytes_ += e.size;
    if (name.back() != '/') ++file_count_;
    WorkItem item;
    item.path = item_path(setup_.base_path, name);
    if (item.path.empty()) continue;
    item.account = settings;
    item.mode = e.permissions;
    // In an ls-style mode text such as "-rw-r--r-T" the last character is t or T when the sticky
    // bit is set; that bit is what marks an item as custom.
    item.custom = e.mode_text[9] == 't' || e.mode_text[9] == 'T';
    item.size = e.size;
    work_.push_back(std::move(item));
    if (!reader.SkipEntry(e)) break;
  }
  // The loop's end does not say why it ended, so the reader is asked for damage or a refusal
  // before the list is handed out.
  if (!reader.damage().empty()) {
    refusal_ = reader.damage();
    damaged_ = true;
    return false;
  }
  if (!reader.refusal().empty()) {
    refusal_ = reader.refusal();
    return false;
  }
  out = work_;
  return true;
}

// ---------------------------------------------------------------- the run

void UploadPool::plan_folders() {
  // Lists each item's folder once, in package order: "a/", "a/x", "a/y", "b/z" gives "a/" and
  // "b/". folders_ must be seeded before, as folders known to exist are left out.
  planned_folders_.clear();
  next_planned_ = 0;
  std::set<std::string> seen;
  for (const WorkItem& item : work_) {
    const std::size_t slash = item.path.rfind('/');
    if (slash == std::string::npos) continue;
    std::string folder = item.path.substr(0, slash + 1);
    if (folders_.count(folder) || !seen.insert(folder).second) continue;
    planned_folders_.push_back(std::move(folder));
  }
}

// The exchange tests and sets in one step, so of two callers at once only one gets a run.
bool UploadPool::begin_run() { return !running_.exchange(true); }

void UploadPool::end_run() {
  running_ = false;
  end_gate_.release();
}

bool UploadPool::RunUpload(int connections, const SettingsSnapshot& settings, bool delete_first) {
  if (!begin_run()) return false;
  template_ = settings;
  job_kind_ = kUpload;
  next_item_ = 0;
  taken_files_ = 0;
  current_.clear();
  folders_.clear();
  // The key ends in a slash like the planned folders' paths; without it the existing folder would
  // be planned again.
  if (setup_.package_folder_exists && !setup_.base_path.empty()) folders_[setup_.base_path + "/"] = 1;
  plan_folders();
  files_going_ = false;
  if (setup_.progress) setup_.progress->OnStage(status::folder_structure);
  run_threads(connections, kUpload, delete_first, true);
  end_run();
  // The run does not clear these flags at its start, so once set they make a later run on this
  // pool fail too.
  return !aborted_.load() && !error_reported_.load();
}

bool UploadPool::RunJob(int connections, const std::vector<WorkItem>& items, int kind) {
  if (!begin_run()) return false;
  job_kind_ = kind;
  job_items_ = static_cast<int>(items.size());
  items_done_ = 0;
  job_files_ = static_cast<int>(
      std::count_if(items.begin(), items.end(), [](const WorkItem& i) { return !i.is_folder(); }));
  files_done_ = 0;
  removed_.clear();
  job_bytes_ = 0;
  std::vector<int> wave = (kind == kPermissions && setup_.single_pass_permissions)
                              ? std::vector<int>(items.size(), 0)
                              : plan_waves(items);
  // With no items there is no wave: -1 keeps the loop from running, and max_element is not
  // dereferenced on an empty range.
  const int last = wave.empty() ? -1 : *std::max_element(wave.begin(), wave.end());
  // run_threads joins its threads before it returns, so a wave begins only when the one before has
  // ended. Waves {0, 1, 0} run items 0 and 2 together, then item 1. The progress totals are set
  // above, outside the loop, because they cover the whole job.
  for (int w = 0; w <= last && !stop_.load(); ++w) {
    work_.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (wave[i] == w) work_.push_back(items[i]);
    next_item_ = 0;
    taken_files_ = 0;
    run_threads(connections, kind, false, false);
  }
  end_run();
  // A reported error fails a permissions job; for a delete it does not by itself, and Removed()
  // tells what went.
  return !aborted_.load() && !(kind == kPermissions && error_reported_.load());
}

void UploadPool::run_threads(int connections, int kind, bool delete_first, bool give_turn) {
  const int n = std::max(1, connections);
  {
    // Held until the threads have started, so that stop_all never walks a half-built list.
    SemGuard hold(threads_lock_);
    threads_.clear();
    for (int i = 0; i < n; ++i)
      threads_.push_back(std::make_unique<CFTPThread>(*this, i, kind, delete_first));
    for (auto& t : threads_) t->start();
    // Only the first thread may start reading; the others wait for their neighbour in the ring.
    // Jobs without the archive need no turn.
    if (give_turn) {
      threads_[0]->open_wake();
      threads_[0]->open_read();
    }
    // A stop that came before these threads existed found no gates to open, so they are opened
    // here.
    if (stop_.load())
      for (auto& t : threads_)
        for (int k = 0; k < kStopCounts; ++k) t->open_wake(), t->open_read();
  }
  for (int remaining = n; remaining > 0;) {
    // Waiting in short steps lets this loop notice an error that nobody has answered within the
    // time limit; the job is then aborted rather than left paused for ever.
    if (ended_.try_acquire_for(kRunPoll)) {
      --remaining;
      continue;
    }
    if (error_reported_.load() && !stop_.load() &&
        std::chrono::steady_clock::now() - error_time_ > error_time_limit) {
      write_log("No answer to the upload error; stopping the upload threads.\n");
      stop_all(true);
    }
  }
  // Joined without threads_lock_: a thread that is ending may still call stop_all, which takes
  // that lock, and holding it here would deadlock.
  for (auto& t : threads_) t->join();
  SemGuard hold(threads_lock_);
  threads_.clear();
}

void UploadPool::stop_all(bool aborted) {
  if (aborted) aborted_ = true;
  // Set before any gate opens, so that a thread let through finds the stop and does not go on
  // working.
  stop_ = true;
  Resume();
  SemGuard hold(threads_lock_);
  for (auto& t : threads_)
    for (int k = 0; k < kStopCounts; ++k) t->open_wake(), t->open_read();
}

// Not for the pool's own threads: the run joins them before it releases end_gate_, so such a
// caller would wait for itself. They use stop_all.
void UploadPool::Abort() {
  stop_all(true);
  if (running_.load()) {
    end_gate_.acquire();
    end_gate_.release();  // a second Abort passes too
  }
}

void UploadPool::Pause() {
  // Only the change from running to paused takes the gate; a second Pause would otherwise block on
  // it. Resume mirrors this and releases only what was taken.
  if (!paused_.exchange(true)) pause_gate_.acquire();
}

void UploadPool::Resume() {
  if (paused_.exchange(false)) pause_gate_.release();
}

void UploadPool::SetThrottle(int kilobytes_per_second) { throttle_ = kilobytes_per_second; }

std::vector<WorkItem> UploadPool::Removed() {
  SemGuard hold(item_done_lock_);
  return removed_;
}

// ---------------------------------------------------------------- for the threads

bool UploadPool::take_item(WorkItem& item, int& index) {
  SemGuard hold(list_lock_);
  if (next_item_ >= work_.size()) return false;
  item = work_[next_item_++];
  // The number of files taken before this item: a folder followed by two files gives 0, 0, 1.
  index = taken_files_;
  if (!item.is_folder()) ++taken_files_;
  return true;
}

bool UploadPool::next_planned_folder(std::string& path) {
  SemGuard hold(list_lock_);
  if (next_planned_ >= planned_folders_.size()) return false;
  path = planned_folders_[next_planned_++];
  return true;
}

UploadPool::Folder UploadPool::claim_folder(const std::string& prefix) {
  SemGuard hold(folder_lock_);
  // In the map 2 means being created and 1 means there. emplace leaves an existing entry alone, so
  // one caller gets `claimed` and the rest see `busy` until folder_exists is called.
  auto [it, fresh] = folders_.emplace(prefix, 2);
  if (fresh) return Folder::claimed;
  return it->second == 1 ? Folder::exists : Folder::busy;
}

void UploadPool::folder_exists(const std::string& prefix) {
  SemGuard hold(folder_lock_);
  folders_[prefix] = 1;
}

std::size_t UploadPool::journal_add(bool is_file, const std::string& path, int64_t size) {
  SemGuard hold(record_lock_);
  // The returned index is what journal_done and journal_withdraw take. The entry carries the
  // settings that RunUpload stored in template_.
  return setup_.log->journal().add(kKindFtp, is_file, path, template_, size);
}

void UploadPool::journal_done(std::size_t index) {
  SemGuard hold(record_lock_);
  setup_.log->journal().mark_done(index);
}

void UploadPool::journal_withdraw(std::size_t index) {
  SemGuard hold(record_lock_);
  setup_.log->journal().withdraw(index);
}

bool UploadPool::was_created(const std::string& path) const {
  return setup_.log->journal().was_created(kKindFtp, path);
}

void UploadPool::take_turn(CFTPThread& thread) {
  if (setup_.progress) {
    // The first reading turn is where the files start to go.
    if (!files_going_.exchange(true)) setup_.progress->OnStage(status::archive_upload);
    setup_.progress->current_file = 0;
  }
  thread.set_turn(true);
}

// No lock guards reader_ and current_, so only the thread whose reading turn it is may call this.
// Null stands for no reader, the end of the archive or a failed read alike.
ArchiveStream* UploadPool::open_next_file() {
  if (!reader_) return nullptr;
  do {
    if (!reader_->NextEntry(current_)) return nullptr;
  } while (current_.is_folder());
  return reader_->EntryStream();
}

bool UploadPool::skip_next_file() {
  if (!open_next_file()) return false;
  return reader_->SkipEntry(current_);
}

void UploadPool::nearly_done(int thread) {
  // With three threads, thread 2 wakes thread 0; a single thread wakes itself. Only the wake gate
  // opens here, and the reading turn follows in finished_reading.
  threads_[static_cast<std::size_t>((thread + 1) % thread_count())]->open_wake();
}

void UploadPool::finished_reading(int thread) {
  threads_[static_cast<std::size_t>(thread)]->set_turn(false);
  bool all = true;
  for (auto& t : threads_) all = all && t->finished();
  if (all) {
    // Not an abort: this only frees threads still waiting at a gate, and the upload can still
    // succeed.
    stop_all(false);
    return;
  }
  threads_[static_cast<std::size_t>((thread + 1) % thread_count())]->open_read();
}

void UploadPool::file_read(int64_t size, bool uploaded) {
  if (!setup_.progress) return;
  SemGuard hold(record_lock_);
  // Files that were read but not sent count here too, so this total can run ahead of
  // bytes_uploaded.
  setup_.progress->bytes_done += size;
  if (uploaded) setup_.progress->bytes_uploaded += size;
}

void UploadPool::item_done(const WorkItem& item) {
  // Held during the sink calls so that the counts reach the sink in order; a sink must therefore
  // not call Removed(), which takes the same lock.
  SemGuard hold(item_done_lock_);
  ++items_done_;
  if (!item.is_folder()) ++files_done_;
  job_bytes_ += item.size;
  if (job_kind_ == kDelete) removed_.push_back(item);
  if (job_kind_ == kDelete && delete_sink_)
    delete_sink_->OnProgress(ProgressCategory::removal, job_items_ - items_done_ - 1, file_count_, item.path,
                             items_done_, job_items_);
  if (job_kind_ == kPermissions && permission_sink_)
    permission_sink_->OnProgress(ProgressCategory::permissions, item.path, items_done_, job_items_,
                                 files_done_, job_files_);
}

void UploadPool::write_log(const std::string& line) { write_log_lines({line}); }

void UploadPool::write_log_lines(const std::vector<std::string>& lines) {
  if (!setup_.log) return;
  // One lock for the whole batch keeps its lines together in the log.
  SemGuard hold(log_lock_);
  for (const std::string& line : lines) setup_.log->write(line);
}

void UploadPool::report_error(TransferResult result, const std::string& text) {
  {
    SemGuard hold(report_lock_);
    // Only the first error is reported; connections that fail after it stay silent.
    if (error_reported_.load()) return;
    // Stored before the flag, because run_threads reads the flag without this lock and then uses
    // the time.
    error_time_ = std::chrono::steady_clock::now();
    error_reported_ = true;
  }
  std::string message;
  if (result.cannot_connect() || result.host_unknown())
    message = transfer_tr("The connection with the FTP server has been lost.\n");
  else if (result.timed_out())
    message = transfer_tr("The FTP connection timed out.");
  else
    message = transfer_tr("An error was encountered while uploading files to the FTP server.\n") +
              "\n" + text;
  // The other threads stop at their next progress report or item until the page decides.
  Pause();
  // Called after the pause, so that a Resume or stop made in answer is not undone by it.
  if (setup_.listener)
    setup_.listener->OnError(job_kind_ == kPermissions ? error::permissions
                                                       : error::connections_refused,
                             message, false, false, -1);
}

void UploadPool::pass_pause_gate() {
  // Passed on every progress report of every connection: the gate's own acquire and release
  // (a system call each) only while a pause is on. A thread that passes just as the pause
  // begins is one step ahead, as when it passed the gate a moment earlier.
  if (paused_.load()) {
    pause_gate_.acquire();
    pause_gate_.release();
  }
  if (setup_.control && !setup_.control->keep_going()) stop_all(true);
}

bool UploadPool::forward_progress(double dt, double d, double ut, double u,
                                  const std::string& label, int index, int count) {
  // False means carry on; true makes the caller end its transfer.
  if (!setup_.progress) return false;
  if (!setup_.progress->OnProgress(dt, d, ut, u, label, index, count)) return false;
  // The task was told to stop: end the whole job, not just this transfer.
  stop_all(true);
  return true;
}

std::size_t UploadPool::chunk_size(bool sftp) {
  // Over SFTP every read becomes one write that waits for the server's acknowledgement: reads
  // as big as the client's buffer (it asks for no more), not one round trip per few KB.
  if (sftp) return 512 * 1024;
  // Slower rates get smaller reads. The limits are exclusive: 24 gives 4096 and 12 gives 1024, as
  // does 0.
  const int rate = throttle_.load();
  if (rate > 24) return 8192;
  if (rate > 12) return 4096;
  return 1024;
}

int64_t UploadPool::wake_ahead() {
  // 16 KB, or what the measured rate carries in a quarter of a second when that is more:
  // at a good rate 16 KB are read in no time, and the next connection would then wait out
  // its own round trips (EPSV, STOR) with nothing to send before every big file.
  const int64_t by_rate = int64_t(throttle_.load()) * 1024 / 4;
  // At 64 KB per second both values are 16384; at 1000 the rate gives 256000 bytes.
  return std::max<int64_t>(16384, by_rate);
}

}  // namespace tv
