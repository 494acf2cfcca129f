#pragma once
// The ways a loader archive reaches the loader folder: fetched by the web server itself
// (server to server), downloaded here and uploaded by FTP, or unpacked into the local folder.
#include <string>

#include "engine/model/engine_codes.h"
#include "engine/model/server_caps.h"
#include "engine/run/task_env.h"
#include "engine/loaders/loader_archive.h"
#include "state/install_settings.h"

namespace tv {

class CFTPClient;
class InstallerWorkerThread;

// How a route failed.
enum class LoaderFailure {
  message,          // error() says why; the task reports it
  cancelled,        // the task was stopped
  already_told,     // the user has been told (or asked) already
  try_other_route,  // nothing to say: the chain goes on with the client route
};

// A streamed setup-script reply longer than this is not the loader transfer's report.
inline constexpr size_t kMaxScriptReply = 1u << 20;

class LoaderInstaller {
 public:
  LoaderInstaller(InstallerWorkerThread& worker, const std::string& host);

  bool local_route();
  bool client_route();
  bool server_route();

  // How and why the last route failed (the text only for LoaderFailure::message).
  LoaderFailure failure() const { return failure_; }
  const std::string& error() const { return error_; }

  // --- reporting, shared with the task ---
  void log(const std::string& text);
  void status(Status code);
  void report(const std::string& text, bool offer_report, int link = -1);
  // Tells the chain to go on with the next route, showing nothing.
  void report_other_route();
  // Sends the question and waits; true unless the answer gives up the current way.
  bool ask(const std::string& text, bool offer_report);

  const SettingsSnapshot& settings() const { return settings_; }
  // The capabilities the task started with.
  const ServerCaps& caps() const { return caps_; }

 private:
  enum class Download { ok, cancelled, failed };
  Download download(LoaderArchive& archive);
  std::string no_loader_text() const;
  bool fail(const std::string& text) {
    failure_ = LoaderFailure::message;
    error_ = text;
    return false;
  }
  bool fail(LoaderFailure how) {
    failure_ = how;
    error_.clear();
    return false;
  }

  InstallerWorkerThread& worker_;
  TaskEnv& env_;
  std::string host_;
  SettingsSnapshot settings_;
  ServerCaps caps_;
  LoaderFailure failure_ = LoaderFailure::message;
  std::string error_;
};

}  // namespace tv
