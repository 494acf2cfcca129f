// The install_local task through the context, on packages built with the package tool (tar and
// ZIP): what lands on disk, renaming, interruption and resumption, pause, an unusable target.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <sstream>

#include "engine/run/install_context.h"
#include "support/context_fixture.h"
#include "support/recording_listener.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::wait_until;

// The tests that set no folder name expect the files under "shop", which is also the top folder of
// the entries SetUp adds.
const char* kJson = R"({"package_name": "Shop", "packager_version": "3.0",
  "archive_folder_name": "shop", "package_id": 5})";

// Calls `hook` with the number of each progress report, on the worker thread.
struct HookedListener : test::RecordingEngineListener {
  // The worker calls it without a lock, so a test sets it before a task starts and clears it only
  // when no task is running. An empty hook is skipped.
  std::function<void(long)> hook;
  // Atomic because the worker counts while the pause test reads it from its own thread. Clearing
  // the recorded calls does not reset it, so the numbers run on over a second task.
  std::atomic<long> reports{0};
  void OnProgress(ProgressCategory c, int64_t a, int64_t b, int64_t s, int64_t t, int64_t r,
                  const std::string& n, int i, int k) override {
    // Recorded before the hook is called, so a hook that blocks the worker leaves the current
    // report already in the list.
    RecordingEngineListener::OnProgress(c, a, b, s, t, r, n, i, k);
    const long nr = ++reports;
    if (hook) hook(nr);
  }
};

// The parameter picks the archive format, true for ZIP and false for tar. Each test starts the
// task on a worker and waits until no task is running before it looks at the target folder.
class InstallLocalTask : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    pkg = std::make_unique<test::PackageDir>(std::string("task_") + (GetParam() ? "zip" : "tar"));
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 12; ++i) {
      // Sizes grow from 3000 bytes (f0) over 10001 (f1) to 80011 (f11), so some files fit into one
      // chunk of 8192 bytes and others need several. Together they make 498066 bytes.
      std::string data(3000 + i * 7001, '\0');
      for (auto& c : data) c = static_cast<char>(rng());
      // Every third file (f0, f3, f6, f9) lies directly in shop/, the others in shop/lib/, so a
      // nested folder has to be made as well.
      const std::string name = "shop/" + std::string(i % 3 ? "lib/" : "") + "f" + std::to_string(i) + ".bin";
      pkg->add(name, data);
      files[name] = data;
    }
    pkg->add("shop/empty.txt", "");
    files["shop/empty.txt"] = "";
    std::string error;
    ASSERT_TRUE(pkg->build(kJson, GetParam(), error)) << error;
    ASSERT_TRUE(open_context(*pkg, info, table, ctx));
    ctx->tasks().set_listener(&listener);
    ctx->tasks().set_life_listener(&life);
    target = pkg->root / "www";
    fs::create_directories(target);
    ctx->set_local_dir(target.string());
  }

  bool run_to_end() {
    // The completions are counted beforehand, so one left over from an earlier run cannot pass for
    // the completion of this one. The result is false when the start is refused, the wait times
    // out or the task ends without "done 2".
    const size_t before = listener.count("done 2");
    if (!ctx->tasks().start_install_local()) return false;
    if (!wait_until([&] { return ctx->tasks().running_tasks() == 0; })) return false;
    return listener.count("done 2") > before;
  }

  // Every package file under `folder` with the package's bytes.
  void expect_identical(const std::string& folder) {
    for (const auto& [name, data] : files) {
      // The top folder is cut off up to its slash and replaced: with "renamed", "shop/lib/f1.bin"
      // is looked for as "renamed/lib/f1.bin".
      const fs::path p = target / (folder + name.substr(name.find('/')));
      ASSERT_TRUE(fs::is_regular_file(p)) << p;
      // Comparing inside EXPECT_TRUE makes a failure print the path and not thousands of random
      // bytes.
      EXPECT_TRUE(test::slurp(p) == data) << p;
    }
  }

  std::unique_ptr<test::PackageDir> pkg;
  std::map<std::string, std::string> files;
  PackageInfo info;
  std::unique_ptr<SectionTable> table;
  std::unique_ptr<InstallContext> ctx;
  HookedListener listener;
  test::LifeRecorder life;
  fs::path target;
};

TEST_P(InstallLocalTask, WritesEveryFileByteForByteIntoTheRenamedFolder) {
  ctx->set_package_folder_name("renamed");
  ASSERT_TRUE(run_to_end());
  expect_identical("renamed");
  EXPECT_FALSE(fs::exists(target / "shop"));
  EXPECT_EQ(listener.calls().front(), "status 2");
  int64_t total = 0;
  for (const auto& [n, d] : files) total += static_cast<int64_t>(d.size());
  EXPECT_EQ(ctx->overall_total(), total);
  // The last call is the completion, so the one before it is the final progress report.
  const std::string last = listener.calls()[listener.calls().size() - 2];
  // Overall total and the figure after it, which repeats the overall bytes done for a local
  // installation, stand side by side. Both must have reached 498066.
  EXPECT_NE(last.find(" " + std::to_string(total) + " " + std::to_string(total) + " "),
            std::string::npos) << last;
}

TEST_P(InstallLocalTask, InterruptedRunIsResumedWritingOnlyTheRest) {
  std::atomic<bool> aborting{false};
  tv::counting_semaphore<1> reached{0};
  listener.hook = [&](long n) {
    // Only the tenth report holds the worker. It stays inside the hook until the test raises the
    // flag, so the cancel comes at a known point in the middle of the unpacking.
    if (n != 10) return;
    reached.release();
    wait_until([&] { return aborting.load(); });
  };
  ASSERT_TRUE(ctx->tasks().start_install_local());
  ASSERT_TRUE(reached.try_acquire_for(std::chrono::seconds(20)));
  // Raised before the cancel, so that the worker is not still held in the hook should the request
  // have to wait for it.
  aborting = true;
  ctx->tasks().request_cancel();
  EXPECT_TRUE(wait_until([&] { return ctx->tasks().running_tasks() == 0; }));
  EXPECT_FALSE(listener.has("done 2"));

  std::vector<JournalEntry> entries;
  ctx->log().journal().entries_of_kind(kKindLocal, entries);
  int64_t finished = 0;
  std::string first_finished;
  // The journal also lists folders and files that were begun but not finished. Only finished files
  // are skipped by the next run, so only their sizes are added up.
  for (const auto& e : entries)
    if (e.done && e.is_file) {
      finished += e.size;
      if (first_finished.empty()) first_finished = e.path;
    }
  // Without at least one finished file the second run would have nothing to skip, and the rest of
  // the test would prove nothing.
  ASSERT_GT(finished, 0);
  ASSERT_FALSE(first_finished.empty());
  // A finished file changed by hand stays as it is: the second run does not write it again.
  test::put_file(first_finished, "changed");

  // The hook refers to local variables of this test. It is dropped here while no worker is
  // running.
  listener.hook = nullptr;
  listener.clear();
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(test::slurp(first_finished), "changed");
  // The offset 5 lands on the slash after "shop": a path ending in "/shop/lib/f1.bin" becomes
  // "shop/lib/f1.bin", the key in the map. The file is taken out because it now holds "changed".
  files.erase("shop" + first_finished.substr(first_finished.rfind("/shop/") + 5));
  expect_identical("shop");

  // The first report of the second run already counts the skipped bytes as done.
  std::vector<std::string> calls = listener.calls();
  // The first call is the status, the second the first progress report.
  ASSERT_GE(calls.size(), 2u);
  std::istringstream first(calls[1]);
  std::string word;
  int64_t category, file_done, overall_done;
  first >> word >> category >> file_done >> overall_done;
  EXPECT_EQ(word, "progress");
  // A file cut off by the cancel starts again from its first byte. What counts as done is
  // therefore the finished files plus the first chunk of the file now being written.
  EXPECT_EQ(overall_done, finished + file_done);
}

TEST_P(InstallLocalTask, PauseHoldsTheUnpackingAndResumeFinishesIt) {
  tv::counting_semaphore<1> reached{0};
  listener.hook = [&](long n) {
    // Equality, not "from 5 on": the semaphore has a maximum of 1 and must be released only once.
    if (n == 5) reached.release();
  };
  ASSERT_TRUE(ctx->tasks().start_install_local());
  ASSERT_TRUE(reached.try_acquire_for(std::chrono::seconds(20)));
  ctx->tasks().request_pause();
  // The unpacking stops at its next checkpoint and says so (unless it had none left).
  ASSERT_TRUE(wait_until([&] { return life.has("paused") || life.has("ended"); }));
  // Read only after the task has said that it paused or ended. Reports made between the request
  // and the checkpoint are thus included, and from here on the number must not move.
  const long held = listener.reports;
  // Nothing releases this semaphore, so each attempt is simply a wait of 5 ms, about 50 ms in all.
  tv::counting_semaphore<1> never{0};
  for (int i = 0; i < 10; ++i) {
    (void)never.try_acquire_for(std::chrono::milliseconds(5));
    EXPECT_EQ(listener.reports.load(), held);
  }
  ctx->tasks().request_resume();
  ASSERT_TRUE(wait_until([&] { return ctx->tasks().running_tasks() == 0; }));
  EXPECT_TRUE(listener.has("done 2"));
  expect_identical("shop");
}

TEST_P(InstallLocalTask, UnusableTargetIsReportedWithoutCompletion) {
  test::put_file(pkg->root / "afile", "x");
  // A plain file stands where the target folder should be, so no package folder can be made
  // beneath it.
  ctx->set_local_dir((pkg->root / "afile").string());
  EXPECT_FALSE(run_to_end());
  EXPECT_TRUE(listener.has("error 2 0 0 -1 The following error occured when creating a package folder:\n"));
  EXPECT_EQ(test::slurp(pkg->root / "afile"), "x");
}

TEST_P(InstallLocalTask, AlreadyUnpackedReportsCompletionAtOnce) {
  // With this step set the task reports its status and completion without unpacking anything, even
  // though the target is empty.
  ctx->set_step(Step::package_uploaded, true);
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(listener.calls(), (std::vector<std::string>{"status 2", "done 2 "}));
  EXPECT_TRUE(fs::is_empty(target));
}

INSTANTIATE_TEST_SUITE_P(TarAndZip, InstallLocalTask, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "zip" : "tar"; });

// A context on an installer without sections, reporting to a recording listener.
struct EmptyPackage {
  explicit EmptyPackage(const std::string& tag) : d(tag) {
    // The installer must be on disk before the table is opened. The table was already constructed
    // with its path, ahead of this body.
    test::put_file(d.installer(), tvpack::assemble_installer(tvpack::Sections{}));
    table.open();
    ctx = std::make_unique<InstallContext>(info, table, d.driver, d.installer(), "1", "0", "");
    ctx->tasks().set_listener(&l);
  }
  test::PackageDir d;
  SectionTable table{d.installer()};
  PackageInfo info;
  test::RecordingEngineListener l;
  // Declared last and so destroyed first, while the listener, the table and the package
  // information it was given still exist.
  std::unique_ptr<InstallContext> ctx;
};

TEST(EngineTasks, TaskSevenEndsWithoutReport) {
  EmptyPackage p("task7");
  InstallContext& ctx = *p.ctx;
  test::RecordingEngineListener& l = p.l;
  ASSERT_TRUE(ctx.tasks().start_task(EngineTask::none));
  ASSERT_TRUE(wait_until([&] { return ctx.tasks().running_tasks() == 0; }));
  // A files section of no known format is damage: install_local reports it after its status.
  ASSERT_TRUE(ctx.tasks().start_install_local());
  ASSERT_TRUE(wait_until([&] { return ctx.tasks().running_tasks() == 0; }));
  const std::vector<std::string> calls = l.calls();
  // Both reports belong to install_local, which shows that the task before it added none.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "status 2");
  EXPECT_EQ(calls[1].rfind("error 250 0 0 -1 The installation file is damaged", 0), 0u) << calls[1];
}

// The plain start gives a task what the context owns for it, and refuses one that needs a
// listener only its caller can give, instead of starting it to dereference nothing.
TEST(EngineTasks, PlainStartSetsWhatTheTaskNeedsOrRefuses) {
  EmptyPackage p("plain_start");
  InstallContext& ctx = *p.ctx;
  test::RecordingEngineListener& l = p.l;
  // With the step set, both tasks below complete at once, so the upload needs no server and the
  // missing files section does no harm.
  ctx.set_step(Step::package_uploaded, true);
  struct Case {
    EngineTask task;
    std::vector<std::string> reports;
  };
  for (const Case& c : {Case{EngineTask::upload_package, {"status 1", "done 1 "}},
                        Case{EngineTask::install_local, {"status 2", "done 2 "}}}) {
    l.clear();
    ASSERT_TRUE(ctx.tasks().start_task(c.task));
    ASSERT_TRUE(wait_until([&] { return ctx.tasks().running_tasks() == 0; }));
    EXPECT_EQ(l.calls(), c.reports);
  }
  for (EngineTask needs_listener :
       {EngineTask::check_account, EngineTask::check_web_server, EngineTask::remove_installation}) {
    l.clear();
    // A refusal leaves no running task and no report. Its only trace is the log line with the
    // number of the task.
    EXPECT_FALSE(ctx.tasks().start_task(needs_listener));
    EXPECT_EQ(ctx.tasks().running_tasks(), 0u);
    EXPECT_TRUE(l.calls().empty());
    std::string log;
    ctx.log().read_all(log);
    EXPECT_NE(log.find("Task " + std::to_string(static_cast<int>(needs_listener)) +
                       " not started: it needs its caller's listener\n"),
              std::string::npos)
        << log;
  }
}

}  // namespace
}  // namespace tv
