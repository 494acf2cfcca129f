/*
 * Removes from the target what was put there, either through one request to the setup script or
 * item by item over FTP or on the local disk. Each item is deleted with its own settings, and it
 * leaves its list only once its deletion has succeeded, so a later call tries just the ones that
 * failed.
 */
#include "engine/cleanup/removal.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include "engine/model/entry_path.h"
#include "engine/checks/helper_requests.h"
#include "engine/run/task_control.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"

namespace tv {

bool delete_server_paths(ServerPaths& server_paths, const SettingsSnapshot& settings) {
  // The request and the removal afterwards use the same copy, so only names that were really sent
  // are dropped.
  const std::vector<std::string> names = server_paths.items();
  if (names.empty()) return true;
  CFTPClient client;
  std::string reply;
  const bool ok = client.Get(delete_files_url(settings, names), reply, true).ok();
  if (ok) server_paths.remove(names);
  return ok;
}

namespace {

bool delete_one(const CreatedItem& item, bool file, CFTPClient& client, TaskControl& control) {
  control.log("Deleting : " + item.path + "\n");
  const SettingsSnapshot& s = item.settings;
  if (s.remote) {
    const std::string url = account_folder_url(s);
    const TransferResult r = file ? client.FTPDelete(url, item.path, true) : client.FTPRmDir(url, item.path, true);
    if (r.ok()) return true;
    control.log("Error deleting " + item.path + ", FTP response " +
                std::to_string(client.GetLastResponseCode()) + "\n");
    return false;
  }
  const std::string path = target_folder(s.local_dir) + item.path;
  if (file ? remove_file(path) : remove_folder(path)) return true;
  control.log("Error deleting " + path + ": " + std::strerror(errno) + "\n");
  return false;
}

bool delete_list(CreatedItems& list, bool file, bool all, CFTPClient& client, TaskControl& control) {
  bool ok = true;
  const std::vector<CreatedItem> items = list.items();
  // Counts down with an unsigned index: three items give 2, 1, 0, and an empty list never enters
  // the body. Going backwards takes a subfolder before the parent that was created ahead of it.
  for (size_t i = items.size(); i-- > 0;) {
    if (!all && !items[i].temporary) continue;
    if (delete_one(items[i], file, client, control))
      list.remove(items[i]);
    else
      ok = false;
  }
  return ok;
}

}  // namespace

bool delete_created_items(CreatedItems& files, CreatedItems& folders, bool all, CFTPClient& client,
                          TaskControl& control) {
  control.log("Deleting FTP Created Files\n");
  const bool files_ok = delete_list(files, true, all, client, control);
  // Folders come after the files that may lie in them, and they are tried even when a file failed.
  const bool folders_ok = delete_list(folders, false, all, client, control);
  return files_ok && folders_ok;
}

}  // namespace tv
