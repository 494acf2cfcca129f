// The browser's connections against the loopback FTP server: logging in with the passive /
// active / longer-timeout ladder, listings as the tree shows them (no files, no "." and "..",
// only links that lead into a folder), refused folders, new folders, the order of requests,
// and stopping while a server keeps a listing waiting.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "engine/browser/browser_manager.h"
#include "engine/browser/browser_rules.h"
#include "engine/browser/thread_reaper.h"
#include "state/installer_log.h"
#include "support/test_support.h"
#include "transfer/transfer_switches.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tvtest::FtpServer;
using tvtest::FtpServerOptions;
using tvtest::TempDir;
using Lines = std::vector<std::string>;

constexpr const char* kFirstRung = "FTP Browser unable to connect. Firewall problem? Switching mode\n";
constexpr const char* kSecondRung =
    "FTP Browser: Unable to connect. Increasing timeout, switching mode\n";

int thread_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A hosting account's login folder: two web-root candidates, a file, a link into a folder,
// a dangling link and a folder the server refuses (--deny private).
void make_account(const std::string& root) {
  for (const char* d : {"www", "public_html/blog", "logs", "private"}) fs::create_directories(root + "/" + d);
  TempDir::write_file(root + "/index.html", "<p>hi</p>");
  tvtest::server_symlink("public_html", root + "/site");
  tvtest::server_symlink("nowhere", root + "/gone");
}

// The manager with its log, and the events it has reported so far.
struct Rig {
  TempDir dir{"tarvolo-browser"};
  InstallerLog log;
  std::unique_ptr<BrowserManager> m;
  std::vector<BrowserEvent> seen;
  std::atomic<int> wakes{0};

  Rig(const FtpServer& ftp, const std::string& password = "") {
    SetActiveMode(false);
    log.open(dir.file("log.txt"));
    m = std::make_unique<BrowserManager>(
        BrowserAccount{"127.0.0.1", ftp.port(), ftp.user(), password.empty() ? ftp.password() : password},
        &log);
    m->events().set_wake([this] { ++wakes; });
  }
  explicit Rig(int closed_port) {
    SetActiveMode(false);
    log.open(dir.file("log.txt"));
    m = std::make_unique<BrowserManager>(BrowserAccount{"127.0.0.1", closed_port, "tester", "secret"},
                                         &log);
  }
  ~Rig() { SetActiveMode(false); }

  void pump() {
    std::vector<BrowserEvent> batch;
    if (m->events().drain(batch)) seen.insert(seen.end(), batch.begin(), batch.end());
  }
  // The first event (after `from`) that matches; fails the test after 20 s.
  BrowserEvent wait(const std::function<bool(const BrowserEvent&)>& match, size_t* at = nullptr) {
    size_t i = 0;
    bool found = tvtest::wait_until([&] {
      pump();
      for (i = 0; i < seen.size(); ++i)
        if (match(seen[i])) return true;
      return false;
    }, 20s);
    EXPECT_TRUE(found) << "no such event";
    if (!found) return {};
    if (at) *at = i;
    return seen[i];
  }
  BrowserEvent wait_item(BrowserItem item) {
    return wait([item](const BrowserEvent& e) { return e.kind != BrowserEvent::connected && e.item == item; });
  }
  BrowserEvent connected(int worker = -1) {
    return wait([worker](const BrowserEvent& e) { return e.kind == BrowserEvent::connected && e.worker == worker; });
  }
  std::string log_text() {
    std::string text;
    log.read_all(text);
    return text;
  }
};

std::vector<std::string> shown(const BrowserEvent& e) {
  std::vector<std::string> out;
  for (const ListingEntry& x : e.entries) out.push_back(x.name + ":" + std::to_string(x.kind));
  return out;
}

std::vector<std::string> names(const BrowserEvent& e) {
  std::vector<std::string> out;
  for (const ListingEntry& x : e.entries) out.push_back(x.name);
  return out;
}

TEST(BrowserManager, LoginFolderShowsFoldersAndWorkingLinksAndGuessesPublicHtml) {
  TempDir root("tarvolo-account");
  make_account(root.path());
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {"--deny", "private"}});
  Rig rig(ftp);
  rig.m->connect();
  BrowserEvent c = rig.connected();
  ASSERT_TRUE(c.ok) << c.text;
  EXPECT_FALSE(GetActiveMode());
  rig.m->list("/", 1, true);
  BrowserEvent e = rig.wait_item(1);
  ASSERT_EQ(e.kind, BrowserEvent::listed) << e.text;
  EXPECT_EQ(e.path, "/");
  // No file, no dangling link; the link into public_html is there as a link.
  EXPECT_EQ(shown(e), (Lines{"logs:1", "private:1", "public_html:1", "site:3", "www:1"}));
  const int guess = guess_web_root(names(e));
  ASSERT_GE(guess, 0);
  EXPECT_EQ(names(e)[guess], "public_html");
  // Both links were tried; only the way into a folder worked.
  const std::string commands = ftp.log_text();
  EXPECT_NE(commands.find("site"), std::string::npos) << commands;
  EXPECT_NE(commands.find("gone"), std::string::npos) << commands;

  rig.m->list("/site", 2, false);  // through the link
  e = rig.wait_item(2);
  ASSERT_EQ(e.kind, BrowserEvent::listed) << e.text;
  EXPECT_EQ(shown(e), (Lines{"blog:1"}));
  EXPECT_FALSE(e.urgent);
}

TEST(BrowserManager, UpperCaseHtdocsIsGuessed) {
  TempDir root("tarvolo-account");
  for (const char* d : {"cgi-bin", "HTDOCS", "www"}) fs::create_directories(root.path() + "/" + d);
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {}});
  Rig rig(ftp);
  rig.m->connect();
  ASSERT_TRUE(rig.connected().ok);
  rig.m->list("/", 1, true);
  BrowserEvent e = rig.wait_item(1);
  ASSERT_EQ(e.kind, BrowserEvent::listed);
  const int guess = guess_web_root(names(e));
  ASSERT_GE(guess, 0);
  EXPECT_EQ(names(e)[guess], "HTDOCS");
}

TEST(BrowserManager, RefusedFolderIsResult9WithItsTextInTheLog) {
  TempDir root("tarvolo-account");
  make_account(root.path());
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {"--deny", "private"}});
  Rig rig(ftp);
  rig.m->connect();
  ASSERT_TRUE(rig.connected().ok);
  rig.m->list("/private", 7, false);
  BrowserEvent e = rig.wait_item(7);
  ASSERT_EQ(e.kind, BrowserEvent::failed);
  EXPECT_TRUE(e.result.access_denied());
  EXPECT_FALSE(e.urgent);
  EXPECT_EQ(e.path, "/private");
  EXPECT_EQ(e.text, "You do not have permission to access to the folder /private\n");
  EXPECT_NE(rig.log_text().find("You do not have permission to access to the folder /private"),
            std::string::npos);
  // The connection goes on serving after the refusal.
  rig.m->list("/www", 8, true);
  EXPECT_EQ(rig.wait_item(8).kind, BrowserEvent::listed);
}

TEST(BrowserManager, ExtraWorkersLogInAndShareTheQueue) {
  TempDir root("tarvolo-account");
  for (int i = 0; i < 12; ++i) fs::create_directories(root.path() + "/d" + std::to_string(i) + "/sub");
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {"--delay-ms", "20"}});
  Rig rig(ftp);
  rig.m->connect();
  ASSERT_TRUE(rig.connected().ok);
  rig.m->start_extra_workers();
  for (int w = 0; w < BrowserManager::kExtraWorkers; ++w) EXPECT_TRUE(rig.connected(w).ok) << w;
  EXPECT_EQ(rig.m->threads(), 5);
  for (int i = 0; i < 12; ++i) rig.m->list("/d" + std::to_string(i), 100 + i, false);
  for (int i = 0; i < 12; ++i) {
    BrowserEvent e = rig.wait_item(100 + i);
    ASSERT_EQ(e.kind, BrowserEvent::listed) << e.text;
    EXPECT_EQ(shown(e), (Lines{"sub:1"}));
  }
  // Five logins, and the listings spread over more than one of them.
  EXPECT_EQ(ftp.count("USER"), 5);
  std::set<int> listing_connections;
  for (const auto& cmd : ftp.commands())
    if (cmd.verb == "LIST") listing_connections.insert(cmd.connection);
  EXPECT_GT(listing_connections.size(), 1u);
  rig.m->stop();
  EXPECT_EQ(rig.m->threads(), 0);
}

TEST(BrowserManager, PassiveRefusedFallsBackToActiveAndKeepsIt) {
  TempDir root("tarvolo-account");
  make_account(root.path());
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {"--refuse-passive"}});
  Rig rig(ftp);
  rig.m->connect();
  BrowserEvent c = rig.connected();
  ASSERT_TRUE(c.ok) << c.text;
  EXPECT_TRUE(GetActiveMode()) << "the mode that worked stays";
  const std::string log = rig.log_text();
  EXPECT_NE(log.find(std::string("] ") + kFirstRung), std::string::npos) << log;
  EXPECT_EQ(log.find("Increasing timeout"), std::string::npos) << log;
  // Listings now go through active mode.
  rig.m->list("/public_html", 3, true);
  BrowserEvent e = rig.wait_item(3);
  ASSERT_EQ(e.kind, BrowserEvent::listed) << e.text;
  EXPECT_EQ(shown(e), (Lines{"blog:1"}));
  EXPECT_TRUE(ftp.count("EPRT") + ftp.count("PORT") >= 2) << ftp.log_text();
}

TEST(BrowserManager, NoConnectionClimbsTheWholeLadderAndSaysWhy) {
  const int port = tvtest::free_port();
  Rig rig(port);
  rig.m->connect();
  BrowserEvent c = rig.connected();
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.result.cannot_connect());
  EXPECT_EQ(c.text, "Unable to connect to the FTP server.");
  const std::string log = rig.log_text();
  const auto first = log.find(kFirstRung), second = log.find(kSecondRung);
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_LT(first, second);
  EXPECT_FALSE(GetActiveMode()) << "the last try is passive";
  // The main worker has ended; nothing is left running.
  ASSERT_TRUE(tvtest::wait_until([&] { return rig.m->threads() <= 1; }));
  rig.m->stop();
  EXPECT_EQ(rig.m->threads(), 0);
}

TEST(BrowserManager, RefusedLoginIsNotAFirewallProblem) {
  FtpServer ftp(Lines{"--refuse-login"});
  Rig rig(ftp);
  rig.m->connect();
  BrowserEvent c = rig.connected();
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.text, "FTP password incorrect.");
  EXPECT_EQ(rig.log_text().find("Switching mode"), std::string::npos);
  EXPECT_EQ(ftp.count("USER"), 1);
}

TEST(BrowserManager, ConnectAgainAfterAFailure) {
  // Nobody listens yet: the first attempt fails; the user starts the server and retries.
  const int port = tvtest::free_port();
  Rig rig(port);
  rig.m->connect();
  EXPECT_FALSE(rig.connected().ok);
  rig.seen.clear();
  FtpServer ftp(Lines{"--port", std::to_string(port)});
  rig.m->connect();
  BrowserEvent c = rig.connected();
  ASSERT_TRUE(c.ok) << c.text;
  rig.m->list("/", 1, true);
  EXPECT_EQ(rig.wait_item(1).kind, BrowserEvent::listed);
  EXPECT_EQ(rig.m->threads(), 1);
}

TEST(BrowserManager, NewFolderIsCreatedTrimmedAndAFailureCarriesTheServersReply) {
  TempDir root("tarvolo-account");
  make_account(root.path());
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {}});
  Rig rig(ftp);
  rig.m->connect();
  ASSERT_TRUE(rig.connected().ok);
  const auto name = new_folder_name("  my site  ");
  ASSERT_TRUE(name);
  rig.m->make_folder("/public_html", *name, 5);
  BrowserEvent e = rig.wait_item(5);
  ASSERT_EQ(e.kind, BrowserEvent::created) << e.text;
  EXPECT_EQ(e.name, "my site");
  EXPECT_EQ(e.path, "/public_html");
  EXPECT_TRUE(fs::is_directory(root.path() + "/public_html/my site"));
  EXPECT_FALSE(new_folder_name("a/b").has_value());

  rig.m->make_folder("/", "www", 6);  // already there
  e = rig.wait_item(6);
  ASSERT_EQ(e.kind, BrowserEvent::failed);
  EXPECT_TRUE(e.urgent);
  EXPECT_EQ(e.result.number(), 21);
  EXPECT_EQ(e.text.rfind("An error occured while creating a folder.\n"
                         "The FTP server returned the following response:\n550 ", 0), 0u)
      << e.text;
  EXPECT_EQ(ftp.count("MKD"), 2);  // a refused MKD is not tried again
}

TEST(BrowserManager, TheUsersRequestJumpsTheQueue) {
  TempDir root("tarvolo-account");
  for (const char* d : {"slow", "a", "b", "c", "mine"}) fs::create_directories(root.path() + "/" + d);
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(),
                                 {"--list-delay-ms", "2000", "--list-delay-match", "slow"}});
  Rig rig(ftp);
  rig.m->connect();  // one connection: the order of the queue is the order of the work
  ASSERT_TRUE(rig.connected().ok);
  rig.m->list("/slow", 1, false);
  // Once the server holds the slow listing, the rest queues up behind it.
  ASSERT_TRUE(tvtest::wait_until([&] { return ftp.count("LIST") == 2; }, 20s));
  rig.m->list("/a", 2, false);
  rig.m->list("/b", 3, false);
  rig.m->list("/mine", 4, true);
  rig.m->list("/c", 5, false);
  std::vector<BrowserItem> order;
  ASSERT_TRUE(tvtest::wait_until([&] {
    rig.pump();
    order.clear();
    for (const auto& e : rig.seen)
      if (e.kind == BrowserEvent::listed) order.push_back(e.item);
    return order.size() == 5;
  }, 30s));
  EXPECT_EQ(order, (std::vector<BrowserItem>{1, 4, 2, 3, 5}));
}

TEST(BrowserManager, StopWhileEveryConnectionWaitsForAListingReturnsAtOnce) {
  TempDir root("tarvolo-account");
  fs::create_directories(root.path() + "/hang");
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(),
                                 {"--list-delay-ms", "120000", "--list-delay-match", "hang"}});
  const int threads_before = thread_count();
  {
    Rig rig(ftp);
    rig.m->connect();
    ASSERT_TRUE(rig.connected().ok);
    rig.m->start_extra_workers();
    for (int w = 0; w < BrowserManager::kExtraWorkers; ++w) ASSERT_TRUE(rig.connected(w).ok);
    for (int i = 0; i < 5; ++i) rig.m->list("/hang", 10 + i, i == 0);
    // All five connections now wait on the server (one LIST came with the login).
    ASSERT_TRUE(tvtest::wait_until([&] { return ftp.count("LIST") == 6; }, 20s));
    EXPECT_EQ(rig.m->threads(), 5);

    // The server would answer in two minutes; the stop must not wait for it.
    auto stopped = std::async(std::launch::async, [&] { rig.m->stop(); });
    ASSERT_EQ(stopped.wait_for(15s), std::future_status::ready) << "stop waited for the server";
    EXPECT_EQ(rig.m->threads(), 0);
    // A cut-off listing is no failure to report or log.
    rig.pump();
    for (const auto& e : rig.seen) EXPECT_EQ(e.kind, BrowserEvent::connected);
    EXPECT_EQ(rig.log_text().find("error"), std::string::npos) << rig.log_text();
  }
  // Every worker ended on being cut off; one that had not would be the reaper's, which then
  // runs a thread of its own.
  ThreadReaper::instance().join_all();
  const int reaper = ThreadReaper::instance().started() ? 1 : 0;
  EXPECT_EQ(reaper, 0) << "a worker did not end when cut off";
#ifndef __SANITIZE_THREAD__
  EXPECT_EQ(thread_count(), threads_before + reaper) << "a thread outlived the browser";
#else
  // The sanitizer starts a thread of its own at a time of its choosing, and reports a thread
  // that was never joined by itself.
  (void)threads_before;
#endif
}

TEST(BrowserManager, StopWhileTheLoginWaitsForASilentServer) {
  // Every reply an hour late: the main connection waits for the greeting.
  FtpServer ftp(Lines{"--delay-ms", "3600000"});
  Rig rig(ftp);
  rig.m->connect();
  std::this_thread::sleep_for(300ms);
  auto stopped = std::async(std::launch::async, [&] { rig.m->stop(); });
  ASSERT_EQ(stopped.wait_for(15s), std::future_status::ready) << "stop waited for the server";
  EXPECT_EQ(rig.m->threads(), 0);
  rig.pump();
  EXPECT_TRUE(rig.seen.empty()) << "a stopped login reported " << rig.seen[0].text;
  // Cut off by the user, not a firewall: no mode switching.
  EXPECT_EQ(rig.log_text().find("Switching mode"), std::string::npos);
  EXPECT_FALSE(GetActiveMode());
}

TEST(BrowserManager, ThePasswordNeverReachesTheLog) {
  TempDir root("tarvolo-account");
  make_account(root.path());
  const std::string password = "p@ss:w/rd%41 x";
  FtpServer ftp(FtpServerOptions{"tester", password, root.path(),
                                 {"--refuse-passive", "--deny", "private"}});
  Rig rig(ftp);
  rig.m->connect();
  ASSERT_TRUE(rig.connected().ok);  // after the ladder's first rung
  rig.m->list("/private", 1, true);
  EXPECT_EQ(rig.wait_item(1).kind, BrowserEvent::failed);
  rig.m->make_folder("/", "logs", 2);
  EXPECT_EQ(rig.wait_item(2).kind, BrowserEvent::failed);
  rig.m->stop();
  const std::string log = rig.log_text();
  EXPECT_NE(log.find("Switching mode"), std::string::npos);
  for (const std::string& secret : {password, std::string("p%40ss%3Aw%2Frd%2541%20x"),
                                    std::string("ftp://")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
}

}  // namespace
}  // namespace tv
