#pragma once
// The ways a loader archive reaches the loader folder: fetched by the web server itself
// (server to server), downloaded here and uploaded by FTP, or unpacked into the local folder.
#include <string>

#include "engine/install_context.h"
#include "engine/loader_archive.h"
#include "state/install_settings.h"

namespace tv {

class CFTPClient;
class InstallerWorkerThread;

// OnStatus codes of the loader steps.
namespace loader_status {
constexpr int contacting_vendor = 128;
constexpr int server_transfer = 129;
constexpr int download = 130;
constexpr int upload = 131;
}  // namespace loader_status

// Route error texts that the task treats specially.
inline constexpr const char* kLoaderCancelled = "CURLE_ABORTED_BY_CALLBACK";
inline constexpr const char* kLoaderAlreadyTold = "DONE";
inline constexpr const char* kLoaderSkip = "SKIP";

// A streamed setup-script reply longer than this is not the loader transfer's report.
inline constexpr size_t kMaxScriptReply = 1u << 20;

class LoaderInstaller {
 public:
  LoaderInstaller(InstallerWorkerThread& worker, const std::string& host);

  bool local_route();
  bool client_route();
  bool server_route();

  // Why the last route failed; kLoaderCancelled after a cancel, kLoaderAlreadyTold when the
  // user has been told already.
  const std::string& error() const { return error_; }

  // --- reporting, shared with the task ---
  void log(const std::string& text);
  void status(int code);
  void report(const std::string& text, bool offer_report, int link = -1);
  // Sends the question and waits; true unless the answer gives up the current way.
  bool ask(const std::string& text, bool offer_report);

  const SettingsSnapshot& settings() const { return settings_; }

 private:
  enum class Download { ok, cancelled, failed };
  Download download(LoaderArchive& archive);
  std::string no_loader_text() const;
  bool fail(const std::string& text) {
    error_ = text;
    return false;
  }

  InstallerWorkerThread& worker_;
  InstallContext& ctx_;
  std::string host_;
  SettingsSnapshot settings_;
  ServerCaps caps_;
  std::string error_;
};

}  // namespace tv
