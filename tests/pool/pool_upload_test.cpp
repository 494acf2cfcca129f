// The upload job against a real FTP server: ring order, shared folders, the wake rule,
// delete-first, restart after a failure, one report for simultaneous failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "pool_fixture.h"

namespace tv::test {
namespace {

using namespace std::chrono_literals;

// The connection that stored the file of this name.
int connection_of(const tvtest::FtpServer& ftp, const std::string& name) {
  for (const auto& c : ftp.commands())
    if (c.verb == "STOR" && PoolHarness::stored_name(c.line) == name) return c.connection;
  return -1;
}

bool server_has_stor(const tvtest::FtpServer& ftp, const std::string& name) {
  return connection_of(ftp, name) != -1;
}

TEST(PoolUpload, RingOrderThreeConnectionsSevenFiles) {
  PoolHarness h;
  auto files = numbered_files(7, "f");
  h.set_archive(files);
  auto pool = h.make_pool();
  RecordingArchive* reader = nullptr;
  ASSERT_TRUE(h.upload(*pool, 3, false, &reader));
  EXPECT_EQ(pool->FileCount(), 7);

  // Files in archive order, each read by the thread that uploads it: f0 f3 f6 / f1 f4 / f2 f5.
  auto reads = reader->reads();
  ASSERT_EQ(reads.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(reads[i].name, "app/f" + std::to_string(i));
  for (int i = 3; i < 7; ++i) EXPECT_EQ(reads[i].thread, reads[i - 3].thread) << i;
  EXPECT_NE(reads[0].thread, reads[1].thread);
  EXPECT_NE(reads[1].thread, reads[2].thread);
  EXPECT_NE(reads[0].thread, reads[2].thread);
  // The same split on the server: one connection per thread.
  for (int i = 3; i < 7; ++i)
    EXPECT_EQ(connection_of(h.ftp, "f" + std::to_string(i)),
              connection_of(h.ftp, "f" + std::to_string(i - 3)));
  std::set<int> conns;
  for (int i = 0; i < 3; ++i) conns.insert(connection_of(h.ftp, "f" + std::to_string(i)));
  EXPECT_EQ(conns.size(), 3u);

  for (const auto& f : files)
    EXPECT_EQ(h.work.read_file(h.ftp.root() + "/pkg/" + f.name.substr(4)),
              f.data);
  EXPECT_EQ(h.ftp.count("STOR"), 7);
  EXPECT_EQ(h.progress.bytes_uploaded.load(), pool->TotalBytes());
}

// Files no bigger than one read are sent before the transfer library reports anything, when
// the next thread already holds the reading turn: each file's figures go out as it is counted
// done, with its place in the archive counted from 0. The stages are announced as they begin.
TEST(PoolUpload, EveryFileReportsItsFiguresWithItsPlaceCountedFromZero) {
  PoolHarness h;
  const auto files = numbered_files(40, "s", 100);
  h.set_archive(files);
  auto pool = h.make_pool();
  ASSERT_TRUE(h.upload(*pool, 5));
  const auto reports = h.progress.reports.calls();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0], "stage 13");
  EXPECT_EQ(reports[1], "stage 14");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string size = std::to_string(files[i].data.size());
    EXPECT_TRUE(h.progress.reports.has("progress pkg/s" + std::to_string(i) + " " +
                                       std::to_string(i) + "/40 " + size + "/" + size))
        << i;
  }
  std::vector<std::string> beyond;
  for (const auto& r : reports)
    if (r.rfind("progress ", 0) == 0 && std::stoi(r.substr(r.find(' ', 9) + 1)) >= 40)
      beyond.push_back(r);
  EXPECT_TRUE(beyond.empty()) << beyond.front();
}

TEST(PoolUpload, SharedFolderIsCreatedOnceWhileTwoThreadsNeedIt) {
  // Replies are slow, so the second thread reaches b/ while the first is still creating it.
  PoolHarness h({"--delay-ms", "30"});
  std::vector<tvpack::ArchiveFile> files = {{"app/b/x1", "one"}, {"app/b/x2", "two"}};
  h.set_archive(files);
  auto pool = h.make_pool();
  ASSERT_TRUE(h.upload(*pool, 2));
  int mkd_b = 0, mkd_pkg = 0;
  std::set<int> stor_conns;
  for (const auto& c : h.ftp.commands()) {
    if (c.verb == "MKD" && c.line.find("pkg/b/") != std::string::npos) ++mkd_b;
    else if (c.verb == "MKD") ++mkd_pkg;
    if (c.verb == "STOR") stor_conns.insert(c.connection);
  }
  EXPECT_EQ(mkd_b, 1);
  EXPECT_EQ(mkd_pkg, 1);
  EXPECT_EQ(stor_conns.size(), 2u);
  EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/b/x2"), "two");
  // The folders went into the journal, confirmed.
  EXPECT_TRUE(h.log.journal().was_created(kKindFtp, "pkg/b/"));
}

// With several connections the folders are all made before a connection stores its first
// file, so that no connection waits at a folder change: each folder once, parents included
// when the archive has no entry of their own.
TEST(PoolUpload, FoldersAreMadeBeforeTheFilesGo) {
  PoolHarness h({"--delay-ms", "10"});
  std::vector<tvpack::ArchiveFile> files;
  for (const std::string folder : {"a/", "a/b/", "c/", "d/e/f/", "g/"})
    for (int i = 0; i < 4; ++i)
      files.push_back({"app/" + folder + "x" + std::to_string(i), folder + std::to_string(i)});
  h.set_archive(files);
  auto pool = h.make_pool();
  ASSERT_TRUE(h.upload(*pool, 3)) << h.log_text();

  std::map<std::string, int> made;
  std::set<int> storing;  // connections that have stored a file
  for (const auto& c : h.ftp.commands()) {
    if (c.verb == "STOR") storing.insert(c.connection);
    if (c.verb != "MKD") continue;
    EXPECT_EQ(storing.count(c.connection), 0u) << c.line;
    ++made[c.line.substr(c.line.find("pkg"))];
  }
  const std::map<std::string, int> expected = {
      {"pkg/", 1}, {"pkg/a/", 1}, {"pkg/a/b/", 1}, {"pkg/c/", 1},
      {"pkg/d/", 1}, {"pkg/d/e/", 1}, {"pkg/d/e/f/", 1}, {"pkg/g/", 1}};
  EXPECT_EQ(made, expected);
  for (const auto& f : files)
    EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/" + f.name.substr(4)), f.data);
}

// A folder is made with MKD first; only a refused MKD is followed by a CWD. A folder that
// was there already is not the job's to remove, and a folder that cannot be made is reported
// with the MKD's own reply, not the CWD's that followed it.
TEST(PoolUpload, FolderThatExistsOrCannotBeMade) {
  PoolHarness h;
  std::filesystem::create_directories(h.ftp.root() + "/pkg/old");
  { std::ofstream(h.ftp.root() + "/pkg/blocked") << "a file where a folder belongs"; }
  h.set_archive({{"app/new/a", "1"}, {"app/old/b", "2"}, {"app/blocked/c", "3"}});
  auto pool = h.make_pool();
  auto run = run_async([&] { return h.upload(*pool, 1); });
  ASSERT_TRUE(tvtest::wait_until([&] { return h.listener.has("error 240"); }, 20s));
  pool->Resume();
  pool->Abort();
  EXPECT_FALSE(run.get());

  EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/old/b"), "2");
  std::vector<std::string> verbs;  // the folder commands in order
  for (const auto& c : h.ftp.commands())
    if (c.verb == "MKD" || (c.verb == "CWD" && c.line.find("pkg/") != std::string::npos))
      verbs.push_back(c.verb + (c.line.find("blocked") != std::string::npos ? " blocked"
                                : c.line.find("old") != std::string::npos     ? " old"
                                : c.line.find("new") != std::string::npos     ? " new"
                                                                              : " pkg"));
  // A file is stored by its whole path: only a refused MKD sends a CWD into the folder.
  const std::vector<std::string> folder_commands = {
      "MKD pkg", "MKD new", "MKD old", "CWD old", "MKD blocked", "CWD blocked"};
  EXPECT_EQ(verbs, folder_commands);

  std::vector<JournalEntry> entries;
  h.log.journal().entries_of_kind(kKindFtp, entries);
  std::map<std::string, bool> journal;
  for (const auto& e : entries) journal[e.path] = e.done;
  const std::map<std::string, bool> expected = {
      {"pkg/new/", true}, {"pkg/new/a", true}, {"pkg/old/b", true},
      {"pkg/blocked/", false}};
  EXPECT_EQ(journal, expected);

  const std::string log = h.log_text();
  const auto at = log.find("Error in CFTPThread::Entry: FTPMkDir pkg/blocked/");
  ASSERT_NE(at, std::string::npos) << log;
  // The MKD's reply and library text; the CWD would have said "Not a directory".
  EXPECT_NE(log.find("Last response from FTP server: 550 File exists.", at), std::string::npos)
      << log.substr(at);
  EXPECT_NE(log.find("Quote command returned error", at), std::string::npos);
  EXPECT_EQ(log.find("FTP response code", at), std::string::npos);
  EXPECT_NE(h.listener.calls()[0].find("An error was encountered while uploading files to the FTP "
                                       "server.\n\n550"),
            std::string::npos)
      << h.listener.calls()[0];
}

TEST(PoolUpload, EmptyListEndsWithTrue) {
  // Only the top folder, which lands on the empty path: no item at all.
  PoolHarness h({}, "");
  h.set_archive({{"app/", ""}});
  auto pool = h.make_pool();
  ASSERT_TRUE(h.upload(*pool, 3));
  EXPECT_EQ(pool->FileCount(), 0);
  EXPECT_EQ(h.ftp.count("STOR"), 0);
  EXPECT_EQ(h.ftp.count("MKD"), 0);
}

TEST(PoolUpload, NamesThatMeanSomethingInAnAddressArriveUnchanged) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses \"q?.php\" as a package name (a name it cannot hold)";
#endif
  PoolHarness h;
  const std::vector<tvpack::ArchiveFile> files = {
      {"app/my dir/a b.php", "1"}, {"app/x#1.php", "2"}, {"app/100%41.php", "3"},
      {"app/q?.php", "4"},         {"app/semi;type=a", "5"}, {"app/ü.txt", "6"}};
  h.set_archive(files);
  auto pool = h.make_pool();
  ASSERT_TRUE(h.upload(*pool, 2)) << h.log_text();
  for (const auto& f : files)
    EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/" + f.name.substr(4)), f.data)
        << f.name;
}

// The next thread sends its STOR only once fewer than 16384 bytes of a big file remain.
TEST(PoolUpload, WakeRuleFollowsTheBytesLeftOfABigFile) {
  struct Case {
    int size;
    int64_t held_at;    // the read of f0 is held when this much has been read
    bool next_starts;   // whether STOR f1 arrives while it is held
    int rate = 0;       // KB/s reported through SetThrottle
  };
  // 20000 bytes in 1024-byte reads: after 3072 bytes 16928 remain (no wake); after 4096, 15904.
  // At 400 KB/s a quarter of a second carries 100 KB: the next thread starts at once.
  const Case cases[] = {{20000, 3072, false}, {20000, 4096, true}, {16383, 0, true},
                        {20000, 0, true, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    PoolHarness h;
    std::vector<tvpack::ArchiveFile> files = {{"app/f0", std::string(c.size, 'x')},
                                              {"app/f1", "small"}};
    h.set_archive(files);
    auto pool = h.make_pool();
    pool->SetThrottle(c.rate);
    std::atomic<bool> seen{false}, held{false};
    h.before_read = [&](const std::string& name, int64_t consumed) {
      if (name != "app/f0" || consumed != c.held_at || held.exchange(true)) return;
      if (c.next_starts)
        seen = tvtest::wait_until([&] { return server_has_stor(h.ftp, "f1"); }, 10s);
      else
        seen = tvtest::wait_until([&] { return server_has_stor(h.ftp, "f1"); }, 700ms);
    };
    EXPECT_TRUE(h.upload(*pool, 2));
    EXPECT_TRUE(held.load());
    EXPECT_EQ(seen.load(), c.next_starts);
    EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/f0"), files[0].data);
  }
}

TEST(PoolUpload, DeleteFirstSendsDeleBeforeEveryStor) {
  PoolHarness h;
  auto files = numbered_files(4, "d");
  h.set_archive(files);
  for (const auto& f : files) tvtest::TempDir::write_file(h.ftp.root() + "/pkg/" + f.name.substr(4), "old");
  auto pool = h.make_pool();
  ASSERT_TRUE(h.upload(*pool, 2, true));
  std::set<std::string> deleted;
  for (const auto& c : h.ftp.commands()) {
    if (c.verb == "DELE") deleted.insert(c.line.substr(5));
    if (c.verb == "STOR") {
      const std::string name = PoolHarness::stored_name(c.line);
      EXPECT_TRUE(deleted.count("pkg/" + name)) << name;
    }
  }
  EXPECT_EQ(deleted.size(), 4u);
  EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/d3"), files[3].data);
}

// DELE of a file that is not there is refused by most servers: the STOR decides. Only a file
// that can be neither removed nor overwritten ends the job, reported with the DELE's reply.
TEST(PoolUpload, RefusedDeleEndsTheJobOnlyWhenTheStorIsRefusedToo) {
  PoolHarness h({"--refuse-dele", "--refuse-overwrite"});
  tvtest::TempDir::write_file(h.ftp.root() + "/pkg/r1", "old");
  const auto files = numbered_files(3, "r");
  h.set_archive(files);
  auto pool = h.make_pool();
  auto run = run_async([&] { return h.upload(*pool, 1, true); });
  ASSERT_TRUE(tvtest::wait_until([&] { return h.listener.has("error 240"); }, 20s));
  pool->Resume();
  pool->Abort();
  EXPECT_FALSE(run.get());
  EXPECT_EQ(h.listener.count("error "), 1u);
  const auto calls = h.listener.calls();
  EXPECT_NE(calls[0].find("An error was encountered while uploading files to the FTP server.\n\n550"),
            std::string::npos)
      << calls[0];
  const std::string log = h.log_text();
  EXPECT_NE(log.find("Error in CFTPThread::Entry: FTPDelete pkg/r1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Last response from FTP server: 550 Permission denied."), std::string::npos);
  EXPECT_NE(log.find("FTP response code : 550"), std::string::npos);

  EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/r0"), files[0].data);
  EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/r1"), "old");
  EXPECT_FALSE(std::filesystem::exists(h.ftp.root() + "/pkg/r2"));
  // What was there before is not listed for removal; the new file is, as done.
  std::vector<JournalEntry> entries;
  h.log.journal().entries_of_kind(kKindFtp, entries);
  std::map<std::string, bool> journal;
  for (const auto& e : entries) journal[e.path] = e.done;
  EXPECT_EQ(journal.count("pkg/r1"), 0u);
  EXPECT_TRUE(journal["pkg/r0"]);
}

TEST(PoolUpload, TwoThreadsFailingAtOnceGiveOneEvent) {
  PoolHarness h({"--stor-fail", "553", "--delay-ms", "50"}, "");
  h.set_archive(numbered_files(3, "e"));
  auto pool = h.make_pool();
  auto run = run_async([&] { return h.upload(*pool, 3); });
  // Wait until at least two threads have logged their failure before ending the job.
  auto failures = [&] {
    const std::string log = h.log_text();
    size_t n = 0;
    for (size_t p = log.find("Entry: PutFile"); p != std::string::npos;
         p = log.find("Entry: PutFile", p + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(tvtest::wait_until([&] { return h.listener.has("error 240"); }, 20s));
  // The page gives the pause gate back: the threads held by the report fail in turn.
  pool->Resume();
  ASSERT_TRUE(tvtest::wait_until([&] { return failures() >= 2; }, 20s)) << h.log_text();
  pool->Abort();
  EXPECT_FALSE(run.get());
  EXPECT_EQ(h.listener.count("error "), 1u);
  EXPECT_TRUE(h.listener.has("error 240 0 0 -1 An error was encountered"));
  EXPECT_NE(h.log_text().find("FTP response code : 553"), std::string::npos);
}

TEST(PoolUpload, ErrorWithoutAnAbortEndsAfterTheTimeLimit) {
  PoolHarness h({"--stor-fail", "553"}, "");
  h.set_archive(numbered_files(6, "t"));
  auto pool = h.make_pool();
  pool->error_time_limit = 300ms;
  // Nobody answers the report: the job must still end, and not as a success.
  EXPECT_FALSE(h.upload(*pool, 3));
  EXPECT_EQ(h.listener.count("error "), 1u);
}

TEST(PoolUpload, RestartAfterFailureAtFile40SkipsWhatIsDone) {
  PoolHarness h({"--stor-fail", "553", "--stor-fail-count", "1", "--stor-fail-match", "/g39"});
  auto files = numbered_files(100, "g", 300);
  h.set_archive(files);
  {
    auto pool = h.make_pool();
    auto run = run_async([&] { return h.upload(*pool, 4); });
    ASSERT_TRUE(tvtest::wait_until([&] { return h.listener.has("error 240"); }, 30s));
    pool->Resume();
    pool->Abort();
    EXPECT_FALSE(run.get());
  }
  std::vector<JournalEntry> entries;
  h.log.journal().entries_of_kind(kKindFtp, entries);
  std::set<std::string> done_first;
  for (const auto& e : entries)
    if (e.done && e.is_file) done_first.insert(e.path);
  // Every file taken before g39 by the thread that then took g39 or a later one is finished.
  for (int i = 0; i <= 39 - 4; ++i) EXPECT_TRUE(done_first.count("pkg/g" + std::to_string(i))) << i;
  EXPECT_FALSE(done_first.count("pkg/g39"));

  h.ftp.clear_log();
  h.listener.clear();
  h.progress.bytes_done = 0;
  h.progress.bytes_uploaded = 0;
  auto pool = h.make_pool();
  ASSERT_TRUE(h.upload(*pool, 2)) << h.listener.calls().size();
  EXPECT_EQ(h.listener.count("error "), 0u);
  std::map<std::string, int> second;
  for (const auto& name : h.stored()) ++second[name];
  for (const auto& [name, n] : second) {
    EXPECT_EQ(n, 1) << name;
    EXPECT_FALSE(done_first.count("pkg/" + name)) << name << " uploaded twice";
  }
  EXPECT_EQ(second.size() + done_first.size(), 100u);
  EXPECT_TRUE(second.count("g39"));
  for (const auto& f : files)
    EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/" + f.name.substr(4)), f.data) << f.name;
  // Skipped files count as done, not as uploaded.
  EXPECT_EQ(h.progress.bytes_done.load(), pool->TotalBytes());
  EXPECT_LT(h.progress.bytes_uploaded.load(), pool->TotalBytes());
}

}  // namespace
}  // namespace tv::test
