// Task 4: make sure the web server has a loader that runs the package's encoded files, and
// install one into the loader folder when it has not.

#include "engine/run/task_env.h"
#include "platform/files.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/loaders/loader_install.h"
#include "engine/loaders/loader_requests.h"
#include "engine/cleanup/removal.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"
#include "package/safe_path.h"
#include "engine/model/entry_path.h"
#include "platform/translate.h"
#include "state/product_settings.h"
#include "transfer/ftp_client.h"

namespace tv {

namespace {

// Makes the loader folder on the local disk or over FTP. A failure is only logged and the caller
// carries on. A folder made here is entered in created_folders; one that was there before is not.
void create_loader_folder(TaskEnv& env, LoaderInstaller& in) {
  const SettingsSnapshot s = in.settings();
  const std::string path = loader_folder_path(s);
  in.log("Creating loader folder at " + path);
  if (!s.remote) {
    const std::string base = target_folder(s.local_dir);
    // Must be read before the folders are made, since afterwards an old folder and a new one look
    // alike.
    const bool existed = path_kind(base + path) != PathKind::missing;
    if (!make_folders_below(base, path))
      in.log("Creation failed : " + path);
    else if (!existed)
      env.created_folders.add({s, path, false, true});
    return;
  }
  const std::string url = account_folder_url(s);
  CFTPClient ftp;
  ftp.Open();
  // Changing into the folder serves as the test for its existence; only when that fails is it
  // created.
  if (!ftp.FTPChangeDir(url, path, true).ok()) {
    if (!ftp.FTPMkDir(url, path, true).ok())
      in.log("Creation failed : " + path);
    else
      env.created_folders.add({s, path, false, true});
  } else {
    in.log("Directory already exists : " + path);
  }
  // Applies to a folder that was already there as well as to a new one, but only where chmod is
  // known to work.
  if (in.caps().chmod_works) ftp.FTPSetPermission(url, path, "777", true);
  ftp.Close();
}

// The first download host whose controller answers "OK"; empty when the user gives up.
std::string find_host(InstallerWorkerThread& worker, LoaderInstaller& in) {
  const ProductSettings& p = product_settings();
  // Each round tries the primary host, then the secondary, and asks the user only after both have
  // failed. A yes starts again with the primary.
  for (;;) {
    in.status(status::contacting_vendor);
    for (const std::string& host : {p.download_host_primary, p.download_host_secondary}) {
      // Checked before each request, so a stop is noticed between two hosts. The caller treats it
      // like a user who gave up.
      if (!worker.keep_going()) return {};
      const std::string url = controller_url(host, "test");
      in.log("Testing loader controller script at URL: " + url);
      CFTPClient client;
      std::string reply;
      // The whole reply must be "OK"; a web page that merely contains it does not count.
      if (client.Get(url, reply, true).ok() && reply == "OK") return host;
    }
    static const char* const pieces[] = {
        "An Veltrax Loader is required to complete installation.\n",
        "A temporary problem has prevented a connection to the Veltrax download site.\n\n",
        "Please check your internet connection and try again later.\n"};
    std::string logged, shown;
    // Each piece is translated on its own, so each needs its own catalog entry. The log keeps the
    // untranslated text.
    for (const char* piece : pieces) {
      logged += piece;
      shown += tr(piece);
    }
    in.log(logged);
    if (!in.ask(shown, false)) return {};
  }
}

// Requests the encoded test script and returns true only when the reply contains "success". A
// failed request can be repeated as often as the user agrees; a reply without that word is final
// and leads to the diagnosis below.
bool test_loader(TaskEnv& env, LoaderInstaller& in) {
  const SettingsSnapshot s = in.settings();
  const std::string url = loader_test_url(s);
  // The request goes to the address in url, while the log gets this one, made from settings
  // without the web login.
  const std::string shown = loader_test_url(without_web_login(s));
  in.log("Encoded PHP script URL : " + shown);
  for (;;) {
    CFTPClient client;
    std::string reply;
    if (!client.Get(url, reply, true).ok()) {
      in.log("Error testing encoded script - " + shown);
      if (!in.ask(tr("An error occured running a test script on the server:\n") +
                      client.GetLastCurlError() + "\n",
                  true))
        return false;
      continue;
    }
    in.log("Testing encoded script. Response: " + loggable_reply(reply));
    if (reply.find("success") != std::string::npos) {
      in.log("Loaders functioning correctly\n");
      return true;
    }
    // Reached only when the server answered but the script did not report success; asking again is
    // not offered.
    break;
  }
  in.log("Loaders transferred, but they did not work.\n");
  CFTPClient client;
  std::string rtl;
  // This second request only adds detail to the log. Whether it works or not, the report is sent
  // and the result is false.
  if (!client.Get(setup_request_url(s, "testrtl"), rtl, true).ok())
    in.log("Error testing rtl: " + client.GetLastCurlError());
  in.log("Output from RTL tester follows:\n" + loggable_reply(rtl));
  in.report(tr("Application files have now been uploaded and installed.\n") +
                tr("However, an Veltrax Loader is needed by ") + env.package().package_name +
                tr(" in order to run.\n") +
                tr("Your server configuration does not permit the automatic installation of this "
                   "component.\n\n") +
                tr("A page has been uploaded to your server which helps install the Loader.\n") +
                tr("Click OK to view this page in your web browser.\n"),
            false, 1);
  return false;
}

bool transfer_and_test(InstallerWorkerThread& worker, const std::string& host) {
  TaskEnv& env = worker.env();
  LoaderInstaller in(worker, host);
  const TaskState& state = worker.state();
  const bool client = use_client_route(state.caps(), state.flags(), env.package());
  in.log("Attempting to transfer Loaders from domain " + host +
         (client ? " [server --> client --> server]\n" : " [server --> server]\n"));
  in.status(status::loader_transfer);
  const bool remote = worker.settings().remote;
  // The local test comes first, so the client or server choice matters only for a remote target.
  const bool ok = !remote ? in.local_route() : client ? in.client_route() : in.server_route();
  if (!ok) {
    // Decides who tells the user. A message failure is reported here with its text, and
    // try_other_route has its own report. The last two cases stay silent, because a cancelled or
    // already reported transfer needs no second message.
    switch (in.failure()) {
      case LoaderFailure::message:
        in.log("Loader Transfer Error : " + in.error());
        in.report(in.error(), true);
        break;
      case LoaderFailure::try_other_route:
        in.log("Loader Transfer Error : SKIP");
        in.report_other_route();
        break;
      case LoaderFailure::cancelled:
      case LoaderFailure::already_told: break;
    }
    return false;
  }
  // A local install ends here; the test over the web is for remote targets only.
  if (!remote) return true;
  in.log("Loader transfer successful from domain " + host + "\n");
  return test_loader(env, in);
}

// True means the task may report the loader as ready, also when there was nothing to do: no web
// address needed, no encoded files, or a suitable loader present. These exits come before the
// folder is created or a host contacted.
bool check_loaders(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  const PackageInfo& package = env.package();
  worker.log("CheckLoaders\n");
  if (!worker.settings().needs_web_address) {
    worker.log("HTTP not enabled\n");
    return true;
  }
  if (!package.encoded_files) {
    worker.log("Auto Loader install disabled\n");
    return true;
  }
  if (loader_suitable(worker.state().caps(), package.all_binary)) {
    worker.log("Suitable Loaders already installed\n");
    return true;
  }
  worker.log("Suitable Loaders not currently installed: checking caps\n");
  // No host is known yet, so this installer serves only for settings, log, status and questions.
  // transfer_and_test makes another one with the host found.
  LoaderInstaller in(worker, "");
  in.status(status::loader_install);
  in.log("Loaders helper script URL:\n");
  in.log(loader_helper_url(without_web_login(in.settings())));
  create_loader_folder(env, in);
  const std::string host = find_host(worker, in);
  if (host.empty()) return false;
  return transfer_and_test(worker, host);
}

}  // namespace

void run_check_loaders(InstallerWorkerThread& worker) {
  // After a false result no done report follows.
  if (check_loaders(worker))
    if (EngineListener* l = worker.reports()) l->OnDone(done::loader_ready, "");
}

}  // namespace tv
