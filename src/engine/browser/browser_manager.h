#pragma once
// The folder browser's FTP side: five kept connections (the main one, number -1, and four
// extra workers, 0 to 3), each on its own thread with its own client, sharing one request
// queue. The main connection logs in first, falling back from passive to active mode and then
// to a longer connect time; the extra workers start once it is in. Results go out as plain
// events (browser_events.h); nothing here knows about windows.
//
// Stopping never waits for a server: the workers are woken and every transfer under way is
// cut off (TransferInterrupt), so they end at once and are joined. One that cannot be cut off
// (a host name still being resolved) is left to the ThreadReaper to join; it holds its own
// share of the state, and reports and logs nothing once stopped.
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/browser/browser_events.h"
#include "engine/browser/browser_requests.h"
#include "transfer/transfer_interrupt.h"

namespace tv {

class CFTPClient;
class InstallerLog;

struct BrowserAccount {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  bool sftp = false;
};

class BrowserManager {
 public:
  static constexpr int kExtraWorkers = 4;
  static constexpr long kListTimeoutSeconds = 30;

  // `log` may be null; it must outlive the manager.
  BrowserManager(BrowserAccount account, InstallerLog* log);
  ~BrowserManager();  // stop()
  BrowserManager(const BrowserManager&) = delete;
  BrowserManager& operator=(const BrowserManager&) = delete;

  // set_wake before connect(); drain from the window's thread.
  BrowserEventQueue& events() { return *events_; }

  // Ends an earlier run and starts the main connection; it reports `connected`.
  void connect();
  // After the main connection reported success: the four extra workers log in and help.
  void start_extra_workers();
  void list(const std::string& path, BrowserItem item, bool urgent);
  // Always urgent: the user waits for it.
  void make_folder(const std::string& parent_path, const std::string& name, BrowserItem item);
  // Wakes every worker, cuts off their transfers and joins them (a moment); events already
  // queued stay queued, no new ones come.
  void stop();

  bool stopping() const;
  // Worker threads started and not yet joined (or handed to the reaper).
  int threads() const;
  size_t queued_requests() const;
  // Requests asked for and not yet answered (queued, or under way on a worker).
  int unanswered_requests() const;

 private:
  struct Run;  // what one run's workers share; each worker holds it

  const BrowserAccount account_;
  InstallerLog* const log_;
  const std::shared_ptr<BrowserEventQueue> events_;
  std::shared_ptr<Run> run_;
  std::thread main_;
  std::array<std::thread, kExtraWorkers> extras_;
};

}  // namespace tv
