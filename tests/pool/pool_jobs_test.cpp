// Delete and permissions jobs, and pause, resume and abort in the middle of a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/pool/owned_pool.h"
#include "engine/run/task_runner.h"
#include "pool_fixture.h"

namespace tv::test {
namespace {

using namespace std::chrono_literals;

class RemovalRecorder : public RemovalProgressListener, public Recorder {
 public:
  void OnStatus(Status code) override { add("status " + std::to_string(code_number(code))); }
  void OnProgress(ProgressCategory code, int64_t done, int64_t total, const std::string& name, int index,
                  int count) override {
    add(std::to_string(code_number(code)) + " " + std::to_string(done) + " " + std::to_string(total) + " " +
        name + " " + std::to_string(index) + " " + std::to_string(count));
  }
};

class PermissionRecorder : public PermissionListener, public Recorder {
 public:
  void OnStatus(Status code) override { add("status " + std::to_string(code_number(code))); }
  void OnProgress(ProgressCategory code, const std::string& name, int64_t done, int64_t total,
                  int files_done, int file_count) override {
    add(std::to_string(code_number(code)) + " " + name + " " + std::to_string(done) + " " +
        std::to_string(total) + " " + std::to_string(files_done) + " " + std::to_string(file_count));
  }
};

WorkItem item(const InstallSettings& account, const std::string& path, const std::string& mode = "",
              bool custom = false) {
  WorkItem w;
  w.account = account;
  w.path = path;
  w.mode = mode;
  w.custom = custom;
  return w;
}

size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

TEST(PoolJobs, DeleteRunsThreeWavesChildrenFirst) {
  PoolHarness h;
  tvtest::TempDir::write_file(h.ftp.root() + "/a/b/c.php", "x");
  auto pool = h.make_pool();
  RemovalRecorder progress;
  pool->SetDeleteProgress(&progress);
  pool->SetJobTotals(1, 1);
  const std::vector<WorkItem> items = {item(h.settings, "a/"), item(h.settings, "a/b/"),
                                       item(h.settings, "a/b/c.php")};
  ASSERT_TRUE(pool->RunJob(3, items, UploadPool::kDelete));
  const auto lines = h.ftp.command_lines();
  const size_t dele = index_of(lines, "DELE a/b/c.php");
  const size_t rmd_b = index_of(lines, "RMD a/b/");
  const size_t rmd_a = index_of(lines, "RMD a/");
  ASSERT_LT(rmd_a, lines.size());
  EXPECT_LT(dele, rmd_b);
  EXPECT_LT(rmd_b, rmd_a);
  EXPECT_FALSE(std::filesystem::exists(h.ftp.root() + "/a"));
  // Each wave has fresh threads, so each item went over a connection of its own.
  std::set<int> conns;
  for (const auto& c : h.ftp.commands())
    if (c.verb == "DELE" || c.verb == "RMD") conns.insert(c.connection);
  EXPECT_EQ(conns.size(), 3u);
  EXPECT_EQ(progress.calls(), (std::vector<std::string>{"3 1 1 a/b/c.php 1 3", "3 0 1 a/b/ 2 3",
                                                        "3 -1 1 a/ 3 3"}));
}

TEST(PoolJobs, DeleteGoesOnPastWhatCannotBeRemoved) {
  PoolHarness h;
  tvtest::TempDir::write_file(h.ftp.root() + "/keep/f", "x");
  tvtest::TempDir::write_file(h.ftp.root() + "/gone.txt", "x");
  auto pool = h.make_pool();
  // keep/ is not empty (its file is not in the list), missing.txt does not exist.
  const std::vector<WorkItem> items = {item(h.settings, "keep/"), item(h.settings, "missing.txt"),
                                       item(h.settings, "gone.txt")};
  EXPECT_TRUE(pool->RunJob(2, items, UploadPool::kDelete));
  EXPECT_FALSE(std::filesystem::exists(h.ftp.root() + "/gone.txt"));
  EXPECT_EQ(h.listener.calls().size(), 0u);
}

unsigned mode_of(const std::string& path) { return tvtest::server_file_mode(path) & 0777; }

TEST(PoolJobs, PermissionsSkipDefaultsButAlwaysSetThePackageFolder) {
  struct Case {
    bool use_server_perms;
    std::vector<std::string> chmods;
  };
  const Case cases[] = {
      {false, {"SITE chmod 755 pkg/", "SITE chmod 600 pkg/secret.php", "SITE chmod 777 pkg/data/",
               "SITE chmod 666 pkg/data/log.txt"}},
      // Only the author's own permissions, and the package folder with the server's default.
      {true, {"SITE chmod 755 pkg/", "SITE chmod 666 pkg/data/log.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use_server_perms);
    PoolHarness h;
    for (const char* f : {"pkg/index.php", "pkg/secret.php", "pkg/data/log.txt"})
      tvtest::TempDir::write_file(h.ftp.root() + "/" + f, "x");
    set_caps_text(h.caps.uploaded_file_permission, "644");
    set_caps_text(h.caps.uploaded_folder_permission, "755");
    h.use_server_perms = c.use_server_perms;
    auto pool = h.make_pool();
    PermissionRecorder progress;
    pool->SetPermissionProgress(&progress);
    const std::vector<WorkItem> items = {
        item(h.settings, "pkg/", "755"),          item(h.settings, "pkg/index.php", "644"),
        item(h.settings, "pkg/secret.php", "600"), item(h.settings, "pkg/data/", "777"),
        item(h.settings, "pkg/data/log.txt", "666", true)};
    ASSERT_TRUE(pool->RunJob(2, items, UploadPool::kPermissions));
    std::vector<std::string> chmods;
    for (const auto& cmd : h.ftp.commands())
      if (cmd.verb == "SITE") chmods.push_back(cmd.line);
    std::sort(chmods.begin(), chmods.end());
    auto expected = c.chmods;
    std::sort(expected.begin(), expected.end());
    // The server saw the quoted path; the fixture logs the line as sent.
    for (auto& e : expected) {
      const size_t sp = e.rfind(' ');
      e = e.substr(0, sp + 1) + "\"" + e.substr(sp + 1) + "\"";
    }
    EXPECT_EQ(chmods, expected);
    EXPECT_EQ(progress.calls().size(), items.size());
    // Every item counts towards the gauge, only the three files towards the file count.
    const std::string last = progress.calls().back();
    EXPECT_EQ(last.substr(last.size() - 8), " 5 5 3 3") << last;
    EXPECT_EQ(mode_of(h.ftp.root() + "/pkg/data/log.txt"), 0666u);
    if (!c.use_server_perms) {
      EXPECT_EQ(mode_of(h.ftp.root() + "/pkg/secret.php"), 0600u);
    }
    EXPECT_NE(h.log_text().find("CHMOD (custom) 666 pkg/data/log.txt"), std::string::npos);
  }
}

TEST(PoolJobs, RefusedChmodReports241AndEndsTheJob) {
  PoolHarness h({"--refuse-quoted-chmod"});
  tvtest::TempDir::write_file(h.ftp.root() + "/pkg/a.php", "x");
  set_caps_text(h.caps.uploaded_file_permission, "644");
  auto pool = h.make_pool();
  std::vector<WorkItem> items = {item(h.settings, "pkg/a.php", "600")};
  auto run = run_async([&] { return pool->RunJob(1, items, UploadPool::kPermissions); });
  ASSERT_TRUE(tvtest::wait_until([&] { return h.listener.has("error 241"); }, 20s));
  pool->Resume();
  pool->Abort();
  EXPECT_FALSE(run.get());
  EXPECT_NE(h.log_text().find("Error in CFTPThread::ChangePermissions pkg/a.php"),
            std::string::npos);
}

// The upload of one big file, paused from its own progress report once half of it is read.
struct MidFile {
  PoolHarness h;
  std::string data = std::string(1 << 20, 'z');
  std::unique_ptr<UploadPool> pool;
  std::atomic<bool> paused{false};
  std::atomic<int> calls_at_pause{0};
  std::future<bool> run;

  MidFile() {
    h.set_archive({{"app/big.bin", data}});
    pool = h.make_pool();
    h.progress.hook = [this](double uploaded) {
      if (uploaded > static_cast<double>(data.size() / 2) && !paused.exchange(true)) {
        calls_at_pause = h.progress.calls.load();
        pool->Pause();
      }
    };
    run = run_async([this] { return h.upload(*pool, 2); });
  }
};

TEST(PoolJobs, PauseHoldsTheTransferAndResumeFinishesIt) {
  MidFile m;
  ASSERT_TRUE(tvtest::wait_until([&] { return m.paused.load(); }, 20s));
  // Once held, no report gets through: at most the one each of the two connections had
  // under way when the pause came, however long the look (a running transfer reports far
  // more than that meanwhile).
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(m.h.progress.calls.load(), m.calls_at_pause.load() + 2);
  EXPECT_LT(tvtest::TempDir::read_file(m.h.ftp.root() + "/pkg/big.bin").size(), m.data.size());
  m.pool->Resume();
  EXPECT_TRUE(m.run.get());
  EXPECT_EQ(tvtest::TempDir::read_file(m.h.ftp.root() + "/pkg/big.bin"), m.data);
  EXPECT_TRUE(m.h.log.journal().was_created(kKindFtp, "pkg/big.bin"));
}

TEST(PoolJobs, AbortWhilePausedEndsWithoutReport) {
  MidFile m;
  ASSERT_TRUE(tvtest::wait_until([&] { return m.paused.load(); }, 20s));
  m.pool->Abort();
  EXPECT_FALSE(m.run.get());
  EXPECT_EQ(m.h.listener.calls().size(), 0u);
  EXPECT_FALSE(m.h.log.journal().was_created(kKindFtp, "pkg/big.bin"));
  EXPECT_LT(tvtest::TempDir::read_file(m.h.ftp.root() + "/pkg/big.bin").size(), m.data.size());
}

// A pause that lands after the task has started but before its pool exists, then a resume
// or a cancel once the pool runs: the task has one token, which the pool's connections obey,
// so the upload neither freezes nor outlives the cancel.
TEST(PoolJobs, PauseBeforeThePoolExistsIsLiftedByTheResumeOrCancelThatFollows) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "resume");
    PoolHarness h;
    h.set_archive(numbered_files(12, "f", 4000));
    // Reports back to the task's token at every block, as the upload task's progress does.
    struct TaskProgress : PoolProgress {
      InstallerWorkerThread* worker = nullptr;
      bool OnProgress(double, double, double, double, const std::string&, int, int) override {
        return !worker->keep_going();
      }
    } progress;
    tv::binary_semaphore started{0}, go_on{0};
    std::atomic<int> result{-1};
    auto body = [&](InstallerWorkerThread& worker) {
      progress.worker = &worker;
      started.release();
      go_on.acquire();  // the test's hold: the pause lands here
      PoolSetup setup;
      setup.progress = &progress;
      setup.listener = &h.listener;
      setup.log = &h.log;
      setup.base_path = h.base_path;
      result = run_with_pool(worker, setup, [&](UploadPool& pool) { return h.upload(pool, 3); });
    };
    LifeRecorder life;
    TaskRunner runner;
    runner.set_life_listener(&life);
    ASSERT_TRUE(runner.start(std::make_unique<InstallerWorkerThread>(EngineTask::upload_package, body)));
    started.acquire();
    runner.request_pause();
    go_on.release();
    ASSERT_TRUE(tvtest::wait_until([&] { return life.has("paused 1"); }, 30s)) << "the connections hold";
    if (cancel)
      runner.request_cancel();
    else
      runner.request_resume();
    ASSERT_TRUE(tvtest::wait_until([&] { return life.has("ended 1"); }, 60s))
        << "the upload froze: " << h.log_text();
    EXPECT_EQ(result.load(), cancel ? 0 : 1);
    EXPECT_EQ(life.has("ended 1 cancelled"), cancel);
    if (!cancel) {
      for (const auto& f : numbered_files(12, "f", 4000))
        EXPECT_EQ(tvtest::TempDir::read_file(h.ftp.root() + "/pkg/" + f.name.substr(4)), f.data);
    }
  }
}

}  // namespace
}  // namespace tv::test
