#include "engine/pool/upload_pool_thread.h"
#include "engine/run/worker_thread.h"

#include <chrono>
#include <optional>

#include "transfer/encoders.h"
#include "platform/sem_guard.h"
#include "transfer/ftp_error_text.h"
#include "engine/pool/upload_pool.h"
#include "engine/pool/upload_pool_source.h"

namespace tv {

namespace {
// A folder is made in one or two round trips; polling in 100 ms steps left every other
// connection idle for most of that at each new folder.
constexpr auto kFolderPoll = std::chrono::milliseconds(5);
const char* kUnreadable = "Unable to read the package archive.";
}  // namespace

CFTPThread::CFTPThread(UploadPool& pool, int number, int kind, bool delete_first)
    : pool_(pool), number_(number), kind_(kind), delete_first_(delete_first),
      caps_(pool.setup_.caps) {}

CFTPThread::~CFTPThread() { join(); }

void CFTPThread::start() {
  // Its reports belong to the task that runs the pool.
  thread_ = std::thread([this, owner = current_task_id()] {
    adopt_task(owner);
    entry();
  });
}

void CFTPThread::join() {
  if (thread_.joinable()) thread_.join();
}

bool CFTPThread::finished() {
  SemGuard hold(finished_lock_);
  return finished_;
}

void CFTPThread::entry() {
  client_.Open();
  // The connection stays in the account folder, where the folders are made.
  client_.file_path_in_command = true;
  switch (kind_) {
    case UploadPool::kUpload: run_upload(); break;
    case UploadPool::kDelete: run_delete(); break;
    case UploadPool::kPermissions: run_permissions(); break;
    default: break;
  }
  client_.Close();
  pool_.ended_.release();
}

bool CFTPThread::OnProgress(double dt, double d, double ut, double u, const std::string& label,
                            int index, int count) {
  if (pool_.stopping()) return true;
  pool_.pass_pause_gate();
  if (pool_.stopping()) return true;
  return turn_holder_ ? pool_.forward_progress(dt, d, ut, u, label, index, count) : false;
}

void CFTPThread::report_whole_file(int64_t size) {
  const double bytes = static_cast<double>(size);
  OnProgress(0, 0, bytes, bytes, client_.progress_label, client_.progress_index,
             client_.progress_count);
}

// ---------------------------------------------------------------- upload

void CFTPThread::run_upload() {
  // Logging in costs several round trips: made while the thread waits for its first turn,
  // not after it. A failure here shows again, and is reported, at the first real command.
  const std::string account = account_folder_url(pool_.template_);
  if (!pool_.stopping()) client_.FTPChangeDir(account, "", true);
  // With several connections the folders are made first, shared among them: otherwise every
  // connection reaches a new folder at the same moment and waits out the one making it.
  if (pool_.thread_count() > 1) {
    std::string folder;
    while (!pool_.stopping() && pool_.next_planned_folder(folder)) {
      pool_.pass_pause_gate();
      if (pool_.stopping() || !make_parents(account, folder)) return;
    }
  }
  for (;;) {
    wake_.acquire();
    if (pool_.stopping()) return;
    // Folders are dealt with on the way; the thread goes on until it has taken a file.
    for (;;) {
      WorkItem item;
      int index = 0;
      if (!pool_.take_item(item, index)) {
        keep_ring_turning();
        return;
      }
      const std::string url = account_folder_url(item.account);
      if (!make_parents(url, item.path)) return;
      if (item.is_folder()) continue;
      if (!upload_file(url, item, index)) return;
      break;
    }
  }
}

void CFTPThread::keep_ring_turning() {
  {
    SemGuard hold(finished_lock_);
    finished_ = true;
  }
  while (!pool_.stopping()) {
    read_.acquire();
    if (pool_.stopping()) return;
    pool_.nearly_done(number_);
    pool_.finished_reading(number_);
    wake_.acquire();
  }
}

bool CFTPThread::make_parents(const std::string& url, const std::string& path) {
  std::vector<std::string> mine;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string prefix = path.substr(0, i + 1);
    for (;;) {
      const auto state = pool_.claim_folder(prefix);
      if (state == UploadPool::Folder::claimed) mine.push_back(prefix);
      if (state != UploadPool::Folder::busy) break;
      // Another thread is creating it.
      if (pool_.stopping()) return false;
      std::this_thread::sleep_for(kFolderPoll);
    }
  }
  // MKD first: a new folder then costs one round trip instead of a refused CWD and the MKD.
  // The journal is kept in memory only, so entering the folder after the MKD succeeded loses
  // nothing; a refused MKD is answered by a CWD, and a folder that exists is not journaled.
  for (const std::string& prefix : mine) {
    if (client_.FTPMkDir(url, prefix, true).ok()) {
      pool_.journal_done(pool_.journal_add(false, prefix, 0));
      pool_.folder_exists(prefix);
      continue;
    }
    const FailedCall refused = failed_call();
    if (client_.FTPChangeDir(url, prefix, true).ok()) {
      pool_.folder_exists(prefix);
      continue;
    }
    pool_.journal_add(false, prefix, 0);  // attempted, never confirmed
    fail("FTPMkDir", prefix, false, refused.response, refused);
    return false;
  }
  return true;
}

bool CFTPThread::upload_file(const std::string& url, const WorkItem& item, int index) {
  const bool already = pool_.was_created(item.path);
  const int64_t wake_ahead = pool_.wake_ahead();
  const bool big = item.size >= wake_ahead && !already;
  const bool has_data = item.size >= 0 && !already;
  if (!big) pool_.nearly_done(number_);
  if (already) {
    // Uploaded by an earlier run: its data is passed over in the archive.
    read_.acquire();
    if (pool_.stopping()) return false;
    pool_.take_turn(*this);
    if (!pool_.skip_next_file()) {
      fail("PutFile", item.path, false, transfer_tr(kUnreadable));
      return false;
    }
    pool_.file_read(item.size, false);
  } else {
    // Most servers refuse DELE of a file that is not there, as every file new to the folder
    // is: the STOR decides, and only when it is refused too is the DELE's refusal reported.
    std::optional<FailedCall> refused_delete;
    if (delete_first_ && !client_.FTPDelete(url, item.path, true).ok())
      refused_delete = failed_call();
    const std::size_t entry = pool_.journal_add(true, item.path, item.size);
    PoolEntrySource source(pool_, *this, item.path, item.size,
                           pool_.chunk_size(pool_.template_.sftp), wake_ahead, big);
    client_.progress_index = index;
    client_.progress_count = pool_.FileCount();
    client_.progress_label = item.path;
    const TransferResult r =
        client_.PutFile(url + url_path_escape(item.path), &source, this, item.size, true);
    // Confirmed only once the server has the whole file, so that a restart sends it again
    // when the transfer broke after its last byte was read.
    if (r.ok() && source.finish()) {
      pool_.journal_done(entry);
    } else if (source.damaged()) {
      fail("PutFile", item.path, true, transfer_tr(kUnreadable));
      return false;
    } else if (r.aborted() || pool_.stopping()) {
      return !pool_.stopping();
    } else if (refused_delete && client_.GetLastResponseCode() >= 400 &&
               source.BytesConsumed() == 0) {
      // Neither removed nor overwritten: the file there is not ours to take away on a cancel.
      pool_.journal_withdraw(entry);
      fail("FTPDelete", item.path, true, refused_delete->response, *refused_delete);
      return false;
    } else {
      std::string handed = client_.GetLastResponse();
      if (client_.GetLastResponseCode() < 400)
        handed = r.send_failed()
                     ? transfer_tr("Perhaps the connection has failed, or the FTP server disk is full.")
                     : client_.GetLastCurlError();
      fail("PutFile", item.path, true, handed);
      return false;
    }
  }
  if (!has_data) pool_.finished_reading(number_);
  return true;
}

CFTPThread::FailedCall CFTPThread::failed_call() const {
  return {client_.GetLastResult(), client_.GetLastResponseCode(), client_.GetLastCurlError(),
          client_.GetLastResponse()};
}

void CFTPThread::fail(const char* operation, const std::string& what, bool with_code,
                      const std::string& handed_text) {
  fail(operation, what, with_code, handed_text, failed_call());
}

void CFTPThread::fail(const char* operation, const std::string& what, bool with_code,
                      const std::string& handed_text, const FailedCall& call) {
  log_failure(std::string("Error in CFTPThread::Entry: ") + operation + " " + what + "\n",
              with_code, call);
  pool_.report_error(call.result, handed_text);
}

void CFTPThread::log_failure(const std::string& first_line, bool with_code,
                             const FailedCall& call) {
  std::string last = call.response;
  if (last.empty() || last.back() != '\n') last += "\n";
  std::vector<std::string> lines = {first_line, call.curl_error + "\n",
                                    "Last response from FTP server: " + last};
  if (with_code) lines.push_back("FTP response code : " + std::to_string(call.code) + "\n");
  pool_.write_log_lines(lines);
}

// ---------------------------------------------------------------- delete and permissions

void CFTPThread::run_delete() {
  WorkItem item;
  int index = 0;
  while (pool_.take_item(item, index)) {
    pool_.pass_pause_gate();
    if (pool_.stopping()) return;
    const std::string url = account_folder_url(item.account);
    const TransferResult r = item.is_folder() ? client_.FTPRmDir(url, item.path, true)
                                              : client_.FTPDelete(url, item.path, true);
    // What cannot be removed stays; removal goes on with the rest.
    if (r.ok()) pool_.item_done(item);
  }
}

void CFTPThread::run_permissions() {
  const std::string file_default = caps_.uploaded_file_permission;
  const std::string folder_default = caps_.uploaded_folder_permission;
  const std::string package_folder = pool_.setup_.base_path + "/";
  const bool server_perms = pool_.setup_.use_server_perms;
  WorkItem item;
  int index = 0;
  while (pool_.take_item(item, index)) {
    const bool is_package = item.path == package_folder;
    const std::string& fallback = item.is_folder() ? folder_default : file_default;
    std::string mode = is_package && server_perms ? folder_default : item.mode;
    // A ZIP package gives no modes: there is nothing to set for its items.
    const bool skip = mode.empty() || (!is_package && (item.mode == fallback ||
                                                       (server_perms && !item.custom)));
    if (!skip) {
      pool_.write_log(std::string("CHMOD ") + (item.custom ? "(custom) " : "") + mode + " " +
                      item.path + "\n");
      const std::string url = account_folder_url(item.account);
      if (!client_.FTPSetPermission(url, item.path, mode, true).ok()) {
        log_failure("Error in CFTPThread::ChangePermissions " + item.path + "\n", false,
                    failed_call());
        pool_.report_error(client_.GetLastResult(), client_.GetLastResponse());
        return;
      }
    }
    pool_.item_done(item);
    pool_.pass_pause_gate();
    if (pool_.stopping()) return;
  }
}

}  // namespace tv
