// Task 3: the rollback. Everything the installation made goes: the uploaded or unpacked package
// files from the creation journal, then the server paths and the created items.

#include <cerrno>
#include "platform/files.h"
#include <memory>

#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/loaders/loader_requests.h"
#include "engine/cleanup/removal.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"
#include "transfer/ftp_client.h"
#include "engine/pool/owned_pool.h"
#include "engine/pool/upload_pool.h"

namespace tv {

namespace {

// A loader that the web server unpacked itself left files the engine never saw; when this
// installation made the loader folder and knows none of its files, the setup script empties it
// before it goes.
void empty_created_loader_folder(TaskEnv& env, InstallerWorkerThread& worker) {
  const SettingsSnapshot s = worker.settings();
  bool made = false;
  for (const CreatedItem& item : env.created_folders.items())
    made = made || (item.settings.remote && item.path == loader_folder_path(item.settings));
  // Files uploaded from here are known and deleted one by one like every created file.
  for (const CreatedItem& item : env.created_files.items())
    if (item.path.rfind(loader_folder_path(item.settings) + "/", 0) == 0) return;
  if (!made) return;
  CFTPClient web;
  std::string reply;
  web.Get(setup_request_url(s, "empty-loaders-dir"), reply, true);
  worker.log("Emptying the loader folder... response:" + loggable_reply(reply) + "\n");
}

bool delete_the_rest(TaskEnv& env, InstallerWorkerThread& worker, CFTPClient& client) {
  empty_created_loader_folder(env, worker);
  const bool paths = delete_server_paths(env.server_paths, worker.settings());
  const bool items = delete_created_items(env.created_files, env.created_folders, true, client, worker);
  return paths && items;
}

// Kind-1 entries through a pool of FTP connections in delete mode; false when it was cancelled.
bool delete_remote_entries(TaskEnv& env, InstallerWorkerThread& worker) {
  std::vector<JournalEntry> entries;
  env.log().journal().entries_of_kind(kKindFtp, entries);
  const std::vector<WorkItem> items = delete_items(entries);
  int files = 0;
  for (const JournalEntry& e : entries) files += e.is_file;
  PoolSetup setup;
  setup.caps = worker.state().caps();
  setup.listener = worker.reports();
  setup.log = &env.log();
  setup.base_path = worker.settings().package_folder_name;
  return run_with_pool(worker, setup, [&](UploadPool& pool) {
    pool.SetDeleteProgress(worker.removal_progress);
    pool.SetJobTotals(env.sections().files_length, files);
    return pool.RunJob(env.connections(), items, UploadPool::kDelete);
  });
}

// Kind-2 entries newest first; false when one could not be deleted. Folders that still held
// created items (the loader or work folder) are left in `busy` for a second try.
bool delete_local_entries(TaskEnv& env, InstallerWorkerThread& worker,
                          std::vector<std::string>& busy) {
  std::vector<JournalEntry> entries;
  env.log().journal().entries_of_kind(kKindLocal, entries);
  const int64_t total = env.overall_total();
  int64_t remaining = total;
  const int count = static_cast<int>(entries.size());
  int done = 0;
  bool ok = true;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++done) {
    if (!worker.keep_going()) continue;
    const JournalEntry& e = *it;
    if (!e.is_file) {
      if (!remove_folder(e.path)) {
        if (errno == ENOTEMPTY || errno == EEXIST)
          busy.push_back(e.path);
        else
          ok = false;
      }
      continue;
    }
    const size_t slash = e.path.rfind('/');
    const std::string name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
    if (!remove_file(e.path)) ok = false;
    remaining -= e.size;
    if (worker.removal_progress)
      worker.removal_progress->OnProgress(ProgressCategory::removal_local, remaining, total, name, done, count - 1);
  }
  return ok;
}

bool remove_installation(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  if (work_path(worker.settings(), false).empty()) return true;
  CFTPClient client;
  client.Open();
  bool result;
  if (!worker.reports()) {
    result = delete_the_rest(env, worker, client);
  } else if (worker.settings().remote) {
    if (worker.removal_progress) worker.removal_progress->OnStatus(status::removal);
    if (!delete_remote_entries(env, worker)) {
      client.Close();
      return true;  // cancelled: the user chose to stop removing
    }
    result = delete_the_rest(env, worker, client);
  } else {
    if (worker.removal_progress) worker.removal_progress->OnStatus(status::removal_2);
    std::vector<std::string> busy;
    bool entries = delete_local_entries(env, worker, busy);
    result = delete_the_rest(env, worker, client);
    // The package folder empties only once the created items inside it are gone.
    for (const std::string& folder : busy)
      if (!remove_folder(folder) && errno != ENOENT) entries = false;
    result = result && entries;
  }
  client.Close();
  return result;
}

}  // namespace

void run_remove_installation(InstallerWorkerThread& worker) { worker.result = remove_installation(worker); }

}  // namespace tv
