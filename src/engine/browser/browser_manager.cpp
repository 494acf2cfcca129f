#include "engine/browser/browser_manager.h"

#include <chrono>

#include "engine/browser/browser_rules.h"
#include "engine/browser/thread_reaper.h"
#include "state/installer_log.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"
#include "transfer/listing_parser.h"
#include "transfer/transfer_switches.h"

namespace tv {
namespace {

bool connection_failed(TransferResult result) { return result.cannot_connect() || result.timed_out(); }

// How long stop() waits for cut-off workers to end before it leaves them to the reaper.
constexpr auto kEndWait = std::chrono::milliseconds(200);

}  // namespace

struct BrowserManager::Run {
  Run(std::string base, InstallerLog* l, std::shared_ptr<BrowserEventQueue> e, bool s)
      : base_url(std::move(base)), log(l), events(std::move(e)), sftp(s) {}

  const std::string base_url;  // "ftp://user:password@host:port"; never logged
  InstallerLog* const log;
  const std::shared_ptr<BrowserEventQueue> events;
  const bool sftp;
  std::atomic<bool> stop{false};
  TransferInterrupt interrupt;
  BrowserRequestQueue requests;
  std::atomic<int> unanswered{0};  // counted up before a request is queued, down once answered
  // Per worker (index number + 1): its thread has nothing left to do.
  std::array<std::atomic<bool>, kExtraWorkers + 1> ended{};
  tv::counting_semaphore<> any_ended{0};

  void work(int number);
  bool connect_main(CFTPClient& client, TransferResult& result);
  void carry_out(CFTPClient& client, const BrowserRequest& request);
  bool stopping() const { return stop.load(); }
  void write_log(const std::string& line) {
    if (log && !stopping()) log->write(line);
  }
  void report(BrowserEvent e) {
    if (!stopping()) events->push(std::move(e));
  }
};

BrowserManager::BrowserManager(BrowserAccount account, InstallerLog* log)
    : account_(std::move(account)), log_(log), events_(std::make_shared<BrowserEventQueue>()) {
  transfer_global_init();
}

BrowserManager::~BrowserManager() { stop(); }

bool BrowserManager::stopping() const { return !run_ || run_->stopping(); }

int BrowserManager::threads() const {
  int n = main_.joinable() ? 1 : 0;
  for (const std::thread& t : extras_) n += t.joinable();
  return n;
}

size_t BrowserManager::queued_requests() const { return run_ ? run_->requests.size() : 0; }

int BrowserManager::unanswered_requests() const { return run_ ? run_->unanswered.load() : 0; }

void BrowserManager::connect() {
  stop();
  // A fresh run: whatever the last one left to the reaper keeps its own.
  // Over SFTP the paths are the login folder's ("/~"), as the FTP ones are.
  run_ = std::make_shared<Run>(std::string(account_.sftp ? "sftp://" : "ftp://") +
                                   url_escape(account_.user) + ":" + url_escape(account_.password) +
                                   "@" + account_.host + ":" + std::to_string(account_.port) +
                                   (account_.sftp ? "/~" : ""),
                               log_, events_, account_.sftp);
  main_ = std::thread([run = run_] { run->work(-1); });
}

void BrowserManager::start_extra_workers() {
  if (stopping()) return;
  for (int i = 0; i < kExtraWorkers; ++i)
    if (!extras_[i].joinable()) extras_[i] = std::thread([run = run_, i] { run->work(i); });
}

void BrowserManager::list(const std::string& path, BrowserItem item, bool urgent) {
  if (!run_) return;
  BrowserRequest r;
  r.kind = BrowserRequest::list;
  r.path = path;
  r.item = item;
  r.urgent = urgent;
  ++run_->unanswered;
  run_->requests.push(std::move(r));
}

void BrowserManager::make_folder(const std::string& parent_path, const std::string& name,
                                 BrowserItem item) {
  if (!run_) return;
  BrowserRequest r;
  r.kind = BrowserRequest::make_folder;
  r.path = parent_path;
  r.name = name;
  r.item = item;
  r.urgent = true;
  ++run_->unanswered;
  run_->requests.push(std::move(r));
}

void BrowserManager::stop() {
  if (!run_) return;
  Run& run = *run_;
  run.stop = true;
  run.requests.wake(kExtraWorkers + 1);
  run.interrupt.interrupt();
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  auto end = [&](std::thread& t, int number) {
    if (!t.joinable()) return;
    while (!run.ended[number + 1] && run.any_ended.try_acquire_until(deadline)) {
    }
    if (run.ended[number + 1])
      t.join();  // it has returned from its work: a moment
    else
      ThreadReaper::instance().adopt(std::move(t));
  };
  end(main_, -1);
  for (int i = 0; i < kExtraWorkers; ++i) end(extras_[i], i);
}

// Passive first; a connection that cannot be made (a firewall in the way of the data
// connection, or a slow server) is tried in active mode, then once more passively with a
// shorter connect time. Whatever works last stays the process-wide mode.
bool BrowserManager::Run::connect_main(CFTPClient& client, TransferResult& result) {
  const std::string url = base_url + "/";
  std::string listing;
  if (!sftp) SetActiveMode(false);
  result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  if (result.ok()) return true;
  // SFTP has no data connection to switch.
  if (sftp || !connection_failed(result) || stopping()) return false;
  write_log("FTP Browser unable to connect. Firewall problem? Switching mode\n");
  SetActiveMode(true);
  result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  if (result.ok()) return true;
  if (stopping()) return false;
  write_log("FTP Browser: Unable to connect. Increasing timeout, switching mode\n");
  client.connect_timeout = 15;
  SetActiveMode(false);
  result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  return result.ok();
}

void BrowserManager::Run::work(int number) {
  {
    CFTPClient client;
    client.interrupt = &interrupt;
    client.Open();
    TransferResult result;
    bool connected;
    if (number < 0) {
      connected = connect_main(client, result);
    } else {
      result = client.FTPChangeDir(base_url + "/", "", true);
      connected = result.ok();
    }
    BrowserEvent e;
    e.kind = BrowserEvent::connected;
    e.worker = number;
    e.ok = connected;
    e.result = result;
    if (!connected) e.text = connection_failure_text(result, client.GetLastCurlError(), sftp);
    report(std::move(e));
    while (connected) {
      std::optional<BrowserRequest> request = requests.wait_take();
      if (stopping()) break;
      if (request) {
        carry_out(client, *request);
        --unanswered;
      }
    }
    client.Close();
  }
  ended[number + 1] = true;
  any_ended.release();
}

void BrowserManager::Run::carry_out(CFTPClient& client, const BrowserRequest& r) {
  const std::string url = browser_folder_url(base_url, r.path);
  BrowserEvent e;
  e.item = r.item;
  e.path = r.path;
  e.urgent = r.urgent;
  if (r.kind == BrowserRequest::make_folder) {
    e.result = client.FTPMkDir(url, r.name, true);
    if (e.result.ok()) {
      e.kind = BrowserEvent::created;
      e.name = r.name;
    } else {
      e.kind = BrowserEvent::failed;
      // SFTP has no reply text of its own: the library's reason stands in for it.
      const std::string reply = client.GetLastResponse();
      e.text = folder_creation_failure_text(reply.empty() ? client.GetLastCurlError() : reply);
      write_log(e.text);
    }
    report(std::move(e));
    return;
  }
  std::string listing;
  e.result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  if (!e.result.ok()) {
    e.kind = BrowserEvent::failed;
    e.text = listing_failure_text(e.result, r.path, client.GetLastResponse());
    write_log(e.text);
    report(std::move(e));
    return;
  }
  std::vector<ListingEntry> parsed;
  parse_listing(listing, parsed);
  e.kind = BrowserEvent::listed;
  for (ListingEntry& entry : visible_entries(parsed)) {
    // A link is only worth showing when it leads into a folder.
    if (entry.kind == ListingEntry::kSpecial && !client.FTPChangeDir(url, entry.name, true).ok()) {
      if (stopping()) return;
      continue;
    }
    e.entries.push_back(std::move(entry));
  }
  report(std::move(e));
}

}  // namespace tv
