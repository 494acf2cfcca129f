/*
 * Runs the package's post-install script by requesting it over HTTP, and builds the path that
 * request needs. A finished script, or a package without one, is marked as run in the worker's
 * state; a failure is logged, reported to the listener if there is one, and returned as false.
 */
#include "engine/cleanup/config_files.h"

#include <algorithm>

#include "engine/checks/helper_requests.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/run/worker_thread.h"
#include "package/safe_path.h"
#include "platform/translate.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"

namespace tv {

std::string package_file_path(const InstallSettings& s, const std::string& relative) {
  std::string rel = relative;
  // Done before the check, so that it sees the same separators as the path finally used. An empty
  // result means the name was refused.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (!unsafe_name_reason(rel).empty()) return {};
  return s.package_folder_name.empty() ? rel : s.package_folder_name + "/" + rel;
}

bool run_post_install_script(InstallerWorkerThread& worker, std::string& reply) {
  TaskEnv& env = worker.env();
  const PackageInfo& package = env.package();
  reply.clear();
  if (package.post_install_script_path.empty()) {
    worker.state().found_post_install_script_run();
    return true;
  }
  // Returns true without marking the script as run, because it has not been requested here.
  if (package.interactive_post_install || !worker.settings().needs_web_address) return true;
  const SettingsSnapshot s = worker.settings();
  const std::string path = package_file_path(s, package.post_install_script_path);
  std::string query;
  if (const std::string lang = env.current_language(); !lang.empty())
    query = "?locale=" + url_escape(lang);
  // Shared by the request and the log line, so the two differ only in the base address.
  const std::string tail = spaces_to_20(path) + query;
  const std::string url = web_base_url(s) + tail;
  worker.log("Executing non-interactive post-install script at " +
             web_base_url(without_web_login(s)) + tail);
  CFTPClient client;
  // The path is tested first, so a refused name never leads to a request for the bare base
  // address.
  if (path.empty() || !client.Get(url, reply, true).ok()) {
    const std::string text = tr("Unable to execute post-install script:\n") +
                             (path.empty() ? tr("the script lies outside the package folder")
                                           : client.GetLastCurlError());
    worker.log(text);
    if (EngineListener* l = worker.reports()) l->OnError(error::loader, text, false, false, -1);
    reply.clear();
    return false;
  }
  worker.state().found_post_install_script_run();
  return true;
}

}  // namespace tv
