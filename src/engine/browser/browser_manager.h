#pragma once
// The folder browser's FTP side: five kept connections (the main one, number -1, and four
// extra workers, 0 to 3), each on its own thread with its own client, sharing one request
// queue. The main connection logs in first, falling back from passive to active mode and then
// to a longer connect time; the extra workers start once it is in. Results go out as plain
// events (browser_events.h); nothing here knows about windows.
//
// Stopping never waits for a server: the workers are woken and every transfer under way is
// cut off (TransferInterrupt), so the threads end at once and are joined before stop returns.
#include <array>
#include <atomic>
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
};

class BrowserManager {
 public:
  static constexpr int kExtraWorkers = 4;
  static constexpr long kListTimeoutSeconds = 30;

  // `log` may be null; it must outlive the manager.
  BrowserManager(BrowserAccount account, InstallerLog* log);
  ~BrowserManager();  // stops and joins every worker
  BrowserManager(const BrowserManager&) = delete;
  BrowserManager& operator=(const BrowserManager&) = delete;

  // set_wake before connect(); drain from the window's thread.
  BrowserEventQueue& events() { return events_; }

  // Ends an earlier run and starts the main connection; it reports `connected`.
  void connect();
  // After the main connection reported success: the four extra workers log in and help.
  void start_extra_workers();
  void list(const std::string& path, BrowserItem item, bool urgent);
  // Always urgent: the user waits for it.
  void make_folder(const std::string& parent_path, const std::string& name, BrowserItem item);
  // Wakes every worker, cuts off their transfers and joins them. Events already queued stay
  // queued; no new ones come.
  void stop();

  bool stopping() const { return stop_.load(); }
  // Threads started and not yet joined.
  int threads() const;
  size_t queued_requests() const { return requests_.size(); }

 private:
  void run(int number);
  bool connect_main(CFTPClient& client, int& result);
  void carry_out(CFTPClient& client, const BrowserRequest& request);
  void log(const std::string& line);

  const BrowserAccount account_;
  const std::string base_url_;  // "ftp://user:password@host:port"; never logged
  InstallerLog* const log_;
  std::atomic<bool> stop_{false};
  TransferInterrupt interrupt_;
  BrowserRequestQueue requests_;
  BrowserEventQueue events_;
  std::thread main_;
  std::array<std::thread, kExtraWorkers> extras_;
};

}  // namespace tv
