// The server-to-server route: the setup script fetches and unpacks the archive on the web
// server itself, streaming "(done/total)" figures while it works.
#include "engine/loaders/loader_install.h"
#include "engine/loaders/loader_requests.h"
#include "engine/run/worker_thread.h"
#include "platform/translate.h"
#include "state/product_settings.h"
#include "transfer/ftp_client.h"

namespace tv {

namespace {

// Goes with questions put through ask(), where Cancel makes server_route() return and leaves the
// choice of the next route to the chain.
constexpr const char* kAlternative = "Clicking Cancel will use an alternative method.\n";

// Reads the progress figures out of the reply while it streams in.
class BodyWatcher : public CTransferListener {
 public:
  BodyWatcher(CFTPClient& client, EngineListener* listener, TaskControl& control)
      : client_(client), listener_(listener), control_(control) {}
  bool OnProgress(double, double, double, double, const std::string&, int, int) override {
    // Returning true stops the transfer; this is how a cancelled task gets out of a long-running
    // request.
    if (!control_.keep_going()) return true;
    const std::string& body = client_.GetBody();
    // The reply is kept in memory while it grows. The flag marks this stop as an error, so that it
    // is not taken for a cancel.
    if (body.size() > kMaxScriptReply) {
      overflow = true;
      return true;
    }
    int done = 0, total = 0;
    // The callback runs far more often than the figures change; the listener hears of new values
    // only.
    if (last_progress_figures(body, done, total) && (done != done_ || total != total_)) {
      done_ = done;
      total_ = total;
      if (listener_) listener_->OnProgress(ProgressCategory::loader, 0, done, 0, total, done, "", 1, 1);
    }
    return false;
  }
  bool overflow = false;

 private:
  CFTPClient& client_;
  EngineListener* listener_;
  TaskControl& control_;
  // Starts at -1 so that a first "(0/0)" or "(0/9)" is reported as well.
  int done_ = -1, total_ = -1;
};

bool contains(const std::string& text, const char* what) {
  return text.find(what) != std::string::npos;
}

}  // namespace

// Settings and capabilities are copied when the installer is made, so later changes in the task
// state do not reach a running route. Flags are changed through worker_.state() instead.
LoaderInstaller::LoaderInstaller(InstallerWorkerThread& worker, const std::string& host)
    : worker_(worker),
      env_(worker.env()),
      host_(host),
      settings_(worker.settings()),
      caps_(worker.state().caps()) {}

void LoaderInstaller::log(const std::string& text) { worker_.log(text); }

void LoaderInstaller::status(Status code) {
  // reports() can give null, when nobody is listening; the step then goes on silently.
  if (EngineListener* l = worker_.reports()) l->OnStatus(code);
}

void LoaderInstaller::report_other_route() {
  // The separate error code carries the message; the text is left empty.
  if (EngineListener* l = worker_.reports()) l->OnError(error::loader_other_route, "", true, false, -1);
}

void LoaderInstaller::report(const std::string& text, bool offer_report, int link) {
  if (EngineListener* l = worker_.reports()) l->OnError(error::loader, text, offer_report, false, link);
}

bool LoaderInstaller::ask(const std::string& text, bool offer_report) {
  EngineListener* l = worker_.reports();
  // Nobody to answer: give up rather than wait for good.
  if (!l) return false;
  l->OnError(error::loader, text, offer_report, true, -1);
  // A task stopped while the question was open counts as giving up, whatever the answer was.
  return worker_.wait_answer() != answer_cancel && worker_.keep_going();
}

// Calls the setup script and judges its streamed reply by marker texts, since a finished request
// alone does not prove that the loader was installed. The loop is repeated only when the user
// answers a question with something other than Cancel; the other outcomes return.
bool LoaderInstaller::server_route() {
  status(status::loader_server_transfer);
  const std::string url = transfer_loader_url(settings_, host_);
  // The same address without the web login, for use in dialogs; the real one is used for the
  // request alone.
  const std::string shown = transfer_loader_url(without_web_login(settings_), host_);
  const std::string temp_name = product_settings().download_host_primary + ".tmp";
  const std::string temp_path = settings_.work_path + "/tmp/" + temp_name;
  // Recorded before the request, so that the script's temporary copy is known to the cleanup
  // however the transfer ends.
  env_.created_files.add({settings_, temp_path, true, true});
  TaskState& state = worker_.state();
  for (;;) {
    CFTPClient client;
    client.Open();
    // Client and watcher are new on each pass, so an overflow or old figures from the last attempt
    // do not carry over.
    BodyWatcher watcher(client, worker_.reports(), worker_);
    std::string reply;
    const TransferResult result = client.GetWithProgress(url, &watcher, reply, true);
    const std::string library_error = client.GetLastCurlError();
    client.Close();
    if (result.aborted() && !watcher.overflow) {
      // The script may have left its copy behind; the next deletion asks it to remove it.
      // Only the script: deleted by FTP as well, the second deletion would fail and be
      // reported as a file left behind.
      env_.server_paths.add(temp_name);
      env_.created_files.remove(temp_path);
      fail(LoaderFailure::cancelled);
      return false;
    }
    const bool transferred = result.ok();
    log("SERVER TO SERVER TRANSFER REPORT, attempt 0::\n" + loggable_reply(reply) + "\n\n");
    // Looked for before the transfer result, because a failed extraction is final for this route
    // even if the request itself went through.
    if (contains(reply, "TAR ERROR")) {
      // use_client_route() reads this flag, and client_route() empties the loader folder because
      // of it.
      state.found_loader_client_route(true);
      report(tr("An unexpected error occured during extraction of the Loaders\non the "
                "remote server.\n") +
                 tr("After closing this dialog an alternative method will be tried.\n"),
             true);
      return fail(LoaderFailure::already_told);
    }
    const bool installer_fail = contains(reply, "INSTALLER-FAIL");
    if (transferred && !installer_fail) {
      // A web server's error page arrives as a normal reply, so its text has to be searched for.
      // Without that marker the transfer counts as a success.
      if (!contains(reply, "404 Not Found")) return true;
      state.found_loader_client_route(true);
      if (!ask(tr("PHP setup script not found on the remote server.\n") + shown + "\n" +
                   tr(kAlternative),
               true))
        return fail(LoaderFailure::already_told);
      continue;
    }
    // No other route can help here, so the client route flag is left alone.
    if (installer_fail && contains(reply, "LOADERS NOT AVAILABLE")) {
      log("No Loader available for this platform.\n");
      return fail(no_loader_text());
    }
    if (installer_fail && contains(reply, "OPEN-URL-READ")) {
      log("Probably failed to detect that fopen is disabled for URLs\n");
      state.found_loader_client_route(true);
      // Nothing is shown to the user: the server cannot open URLs, and the client route does not
      // need it to.
      return fail(LoaderFailure::try_other_route);
    }
    // Any other failure named by the script ends the route with a message rather than a question.
    if (installer_fail) {
      log("Server to server transfer error. PHP response:\n" + loggable_reply(reply) + "\n");
      state.found_loader_client_route(true);
      return fail(tr("A problem occured during Loader installation.\n") +
                  tr("An alternative Loader transfer method will be tried.\n"));
    }
    state.found_loader_client_route(true);
    // Reached only when the request itself failed. After an overflow the library would merely
    // report a stop by the callback, so the real reason is given instead.
    const std::string why = watcher.overflow ? tr("reply too long") : library_error;
    if (!ask(tr("An error occured in calling the PHP setup script on the remote server:\n") +
                 shown + "\n(" + why + ").\n" + tr(kAlternative),
             true))
      return fail(LoaderFailure::already_told);
  }
}

}  // namespace tv
