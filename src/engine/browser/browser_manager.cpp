#include "engine/browser/browser_manager.h"

#include "engine/browser/browser_rules.h"
#include "state/installer_log.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"
#include "transfer/listing_parser.h"
#include "transfer/transfer_switches.h"

namespace tv {
namespace {

bool connection_failed(int result) { return result == 7 || result == 28; }

}  // namespace

BrowserManager::BrowserManager(BrowserAccount account, InstallerLog* log)
    : account_(std::move(account)),
      base_url_("ftp://" + url_escape(account_.user) + ":" + url_escape(account_.password) + "@" +
                account_.host + ":" + std::to_string(account_.port)),
      log_(log) {
  transfer_global_init();
}

BrowserManager::~BrowserManager() { stop(); }

void BrowserManager::log(const std::string& line) {
  if (log_) log_->write(line);
}

int BrowserManager::threads() const {
  int n = main_.joinable() ? 1 : 0;
  for (const std::thread& t : extras_) n += t.joinable();
  return n;
}

void BrowserManager::connect() {
  stop();
  requests_.reset();
  interrupt_.reset();
  stop_ = false;
  main_ = std::thread([this] { run(-1); });
}

void BrowserManager::start_extra_workers() {
  if (stopping()) return;
  for (int i = 0; i < kExtraWorkers; ++i)
    if (!extras_[i].joinable()) extras_[i] = std::thread([this, i] { run(i); });
}

void BrowserManager::list(const std::string& path, BrowserItem item, bool urgent) {
  BrowserRequest r;
  r.kind = BrowserRequest::list;
  r.path = path;
  r.item = item;
  r.urgent = urgent;
  requests_.push(std::move(r));
}

void BrowserManager::make_folder(const std::string& parent_path, const std::string& name,
                                 BrowserItem item) {
  BrowserRequest r;
  r.kind = BrowserRequest::make_folder;
  r.path = parent_path;
  r.name = name;
  r.item = item;
  r.urgent = true;
  requests_.push(std::move(r));
}

void BrowserManager::stop() {
  stop_ = true;
  requests_.wake(kExtraWorkers + 1);
  interrupt_.interrupt();
  if (main_.joinable()) main_.join();
  for (std::thread& t : extras_)
    if (t.joinable()) t.join();
}

// Passive first; a connection that cannot be made (a firewall in the way of the data
// connection, or a slow server) is tried in active mode, then once more passively with a
// shorter connect time. Whatever works last stays the process-wide mode.
bool BrowserManager::connect_main(CFTPClient& client, int& result) {
  const std::string url = base_url_ + "/";
  std::string listing;
  SetActiveMode(false);
  result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  if (result == 0) return true;
  if (!connection_failed(result) || stopping()) return false;
  log("FTP Browser unable to connect. Firewall problem? Switching mode\n");
  SetActiveMode(true);
  result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  if (result == 0) return true;
  if (stopping()) return false;
  log("FTP Browser: Unable to connect. Increasing timeout, switching mode\n");
  client.connect_timeout = 15;
  SetActiveMode(false);
  result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  return result == 0;
}

void BrowserManager::run(int number) {
  CFTPClient client;
  client.interrupt = &interrupt_;
  client.Open();
  int result = 0;
  bool connected;
  if (number < 0) {
    connected = connect_main(client, result);
  } else {
    result = client.FTPChangeDir(base_url_ + "/", "", true);
    connected = result == 0;
  }
  if (!stopping()) {
    BrowserEvent e;
    e.kind = BrowserEvent::connected;
    e.worker = number;
    e.ok = connected;
    e.result = result;
    if (!connected) e.text = connection_failure_text(result, client.GetLastCurlError());
    events_.push(std::move(e));
  }
  while (connected) {
    std::optional<BrowserRequest> request = requests_.wait_take();
    if (stopping()) break;
    if (request) carry_out(client, *request);
  }
  client.Close();
}

void BrowserManager::carry_out(CFTPClient& client, const BrowserRequest& r) {
  const std::string url = browser_folder_url(base_url_, r.path);
  BrowserEvent e;
  e.item = r.item;
  e.path = r.path;
  e.urgent = r.urgent;
  if (r.kind == BrowserRequest::make_folder) {
    e.result = client.FTPMkDir(url, r.name, true);
    if (stopping()) return;
    if (e.result == 0) {
      e.kind = BrowserEvent::created;
      e.name = r.name;
    } else {
      e.kind = BrowserEvent::failed;
      e.text = folder_creation_failure_text(client.GetLastResponse());
      log(e.text);
    }
    events_.push(std::move(e));
    return;
  }
  std::string listing;
  e.result = client.FTPList(url, listing, kListTimeoutSeconds, true);
  if (stopping()) return;
  if (e.result != 0) {
    e.kind = BrowserEvent::failed;
    e.text = listing_failure_text(e.result, r.path, client.GetLastResponse());
    log(e.text);
    events_.push(std::move(e));
    return;
  }
  std::vector<ListingEntry> parsed;
  parse_listing(listing, parsed);
  e.kind = BrowserEvent::listed;
  for (ListingEntry& entry : visible_entries(parsed)) {
    // A link is only worth showing when it leads into a folder.
    if (entry.kind == ListingEntry::kSpecial && client.FTPChangeDir(url, entry.name, true) != 0) {
      if (stopping()) return;
      continue;
    }
    e.entries.push_back(std::move(entry));
  }
  events_.push(std::move(e));
}

}  // namespace tv
