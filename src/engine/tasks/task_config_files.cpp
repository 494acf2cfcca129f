// Tasks 8 and 9: the configuration tool reads and writes the package's configuration files in
// the installed package folder, remotely by FTP or in the local folder.

#include <cerrno>
#include "platform/files.h"
#include "platform/paths.h"

#include "engine/cleanup/config_files.h"
#include "engine/model/entry_path.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"
#include "package/safe_path.h"
#include "platform/translate.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"
#include "engine/pool/upload_pool_item.h"

namespace tv {

namespace {

constexpr size_t kChunk = 8192;
// Configuration files are small texts; a bigger one is not read into memory.
constexpr size_t kMaxConfigFile = 16u << 20;
constexpr const char* kOpenError = "Unable to open configuration file at:\n";
constexpr const char* kWriteError = "Unable to open configuration file for writing at:\n";

void report(InstallerWorkerThread& worker, ErrorCode code, const std::string& text) {
  if (EngineListener* l = worker.reports()) l->OnError(code, text, false, false, -1);
}

// The file's path below the target, or empty after reporting `message` + the package's name
// for it when that name would leave the package folder.
std::string checked_path(InstallerWorkerThread& worker, const SettingsSnapshot& s,
                         const ConfigFile& file, ErrorCode code, const char* message) {
  const std::string path = package_file_path(s, file.path);
  if (path.empty()) {
    worker.log("Refusing configuration file outside the package folder: " + file.path + "\n");
    report(worker, code, tr(message) + file.path);
  }
  return path;
}

// Why a remote retrieval failed, from what can still be reached.
std::string retrieval_failure(const SettingsSnapshot& s, CFTPClient& client) {
  const std::string retrieval =
      tr("An error occured while retrieving the configuration files:\n") +
      client.GetLastCurlError();
  const std::string url = account_folder_url(s);
  if (!client.FTPChangeDir(url, "", true).ok())
    return tr("An error occured while connecting to the FTP server:\n") +
           client.GetLastCurlError();
  if (!client.FTPChangeDir(url, s.package_folder_name, true).ok())
    return tr_fill("The package folder '%s'\ncould not be found on the FTP server.\n\nIt may be "
                   "necessary to reinstall the application.",
                   s.package_folder_name);
  return retrieval;
}

bool read_local(const std::string& full, std::string& out, std::string& error) {
  const PathKind kind = followed_path_kind(full);
  if (kind == PathKind::missing) {
    error = tr("Configuration file not found at:\n") + display_path(full);
    return false;
  }
  const int fd = open_for_reading(full, true);
  if (fd < 0 || kind != PathKind::file) {
    if (fd >= 0) close_file(fd);
    error = tr(kOpenError) + display_path(full);
    return false;
  }
  out.clear();
  char buf[kChunk];
  long long n;
  while ((n = read_at(fd, buf, sizeof buf, out.size())) > 0 && out.size() < kMaxConfigFile)
    out.append(buf, static_cast<size_t>(n));
  close_file(fd);
  return true;
}

bool retrieve_config(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  const SettingsSnapshot s = worker.settings();
  CFTPClient client;
  if (s.remote) client.Open();
  bool ok = true;
  for (ConfigFile& file : env.package().config_files) {
    const std::string path = checked_path(worker, s, file, error::config_retrieve,
                                          kOpenError);
    if (path.empty()) {
      ok = false;
      break;
    }
    if (!s.remote) {
      std::string error;
      const std::string full = target_folder(s.local_dir) + path;
      if (!read_local(full, file.content, error)) {
        report(worker, error::config_retrieve, error);
        ok = false;
        break;
      }
      continue;
    }
    std::string content;
    const TransferResult r =
        client.GetWithProgress(account_folder_url(s) + url_path_escape(path), nullptr, content, true);
    if (r.ok()) {
      file.content = content;
      continue;
    }
    ok = false;
    if (r.login_refused())
      report(worker, error::login_refused_retrieving, "");
    else
      report(worker, error::config_retrieve, retrieval_failure(s, client));
    break;
  }
  if (s.remote) client.Close();
  return ok;
}

// "dir/.name.tarvolo-new" beside "dir/name": where the new text goes before it replaces the file.
std::string upload_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return dir + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tarvolo-new";
}

std::string last_reply(CFTPClient& client) {
  std::string reply = client.GetLastResponse();
  while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n')) reply.pop_back();
  return reply;
}

enum class Saved { ok, failed, login_refused };

// A configuration file on the server is never left half-written: the text goes up under a
// temporary name beside it and then takes the file's name, so a cut transfer
// leaves the old text in place. Only a server that refuses renaming gets the text written
// over the file directly, and a failure then says that the file may be incomplete.
Saved save_remote(InstallerWorkerThread& worker, CFTPClient& client, const SettingsSnapshot& s,
                  const std::string& path, const std::string& text) {
  const std::string folder = account_folder_url(s);
  const std::string temp = upload_name(path);
  TransferResult r = client.PutData(folder + url_path_escape(temp), text.data(), text.size(), true, true);
  if (r.login_refused()) return Saved::login_refused;
  if (!r.ok()) {
    const std::string error = client.GetLastCurlError();
    client.FTPDelete(folder, temp, true);  // what arrived of it, if anything
    report(worker, error::config_save,
           tr("There was an error saving the configuration files:\n") + error);
    return Saved::failed;
  }
  r = client.FTPReplace(folder, temp, path, true);
  if (r.ok()) return Saved::ok;
  worker.log("The server refused to rename " + temp + " to " + path + " (" + last_reply(client) +
             "); writing the file in place.\n");
  client.FTPDelete(folder, temp, true);
  r = client.PutData(folder + url_path_escape(path), text.data(), text.size(), true, true);
  if (r.login_refused()) return Saved::login_refused;
  if (r.ok()) return Saved::ok;
  report(worker, error::config_save,
         tr("There was an error saving the configuration files:\n") + client.GetLastCurlError() +
             "\n\n" +
             tr_fill("The server does not allow renaming files, so '%s' was written in place "
                     "and may now be incomplete.",
                     path));
  return Saved::failed;
}

bool save_config(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  PackageInfo& package = env.package();
  const SettingsSnapshot s = worker.settings();
  const std::vector<std::string>& texts = worker.texts;
  const bool modes_apply = package.config_file_modes.size() == texts.size();
  CFTPClient client;
  if (s.remote) client.Open();
  bool ok = true;
  const size_t n = std::min(texts.size(), package.config_files.size());
  for (size_t i = 0; i < n; ++i) {
    ConfigFile& file = package.config_files[i];
    const std::string& text = texts[i];
    const std::string path = checked_path(worker, s, file, error::config_save,
                                          kWriteError);
    if (path.empty()) {
      ok = false;
      continue;
    }
    if (!s.remote) {
      // Written beside the file and renamed over it: a failed write keeps the old text.
      const std::string base = target_folder(s.local_dir);
      std::string why;
      if (replace_file_below(base, path, text, why)) {
        file.content = text;
      } else {
        worker.log("Saving " + base + path + " failed: " + why + "\n");
        report(worker, error::config_save, tr(kWriteError) + display_path(base + path));
        ok = false;
      }
      continue;
    }
    switch (save_remote(worker, client, s, path, text)) {
      case Saved::ok:
        if (modes_apply && !package.config_file_modes[i].empty())
          client.FTPSetPermission(account_folder_url(s), path, package.config_file_modes[i], true);
        file.content = text;
        break;
      case Saved::login_refused:
        report(worker, error::login_refused_saving, "");
        client.Close();
        return false;
      case Saved::failed:
        ok = false;
        break;
    }
  }
  if (s.remote) client.Close();
  return ok;
}

}  // namespace

void run_retrieve_config(InstallerWorkerThread& worker) {
  if (retrieve_config(worker))
    if (EngineListener* l = worker.reports()) l->OnDone(done::config_read, "");
}

void run_save_config(InstallerWorkerThread& worker) {
  if (!save_config(worker)) return;
  std::string reply;
  if (worker.env().package().post_install_after_config &&
      !run_post_install_script(worker, reply))
    return;
  if (EngineListener* l = worker.reports()) l->OnDone(done::config_saved, reply);
}

}  // namespace tv
