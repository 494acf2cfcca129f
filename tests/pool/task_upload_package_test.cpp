// The upload_package task through the context, with tool-built packages and a real FTP
// server: files byte-identical, permissions as the package says, the question about other
// settings, a second run that sends nothing again.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include "platform/counting_semaphore.h"
#include <set>

#include "engine/run/install_context.h"
#include "engine/chain/installation_chain_progress.h"
#include "support/context_fixture.h"
#include "support/recording_listener.h"
#include "support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kJson = R"({"package_name": "Shop", "packager_version": "3.0",
  "archive_folder_name": "shop", "package_id": 5,
  "modes": {"shop/secret.php": "600", "shop/data/": "777", "shop/data/cache.txt": "666"}})";

// Answers every question with `answer` from its own thread, as the page would. Keeps the
// upload's progress reports whole, and can pause the task at the first report of a removal,
// as the wizard does while it asks whether to cancel.
struct AnsweringListener : test::RecordingEngineListener {
  InstallContext* ctx = nullptr;
  int answer = answer_retry;
  std::atomic<bool> pause_at_removal{false}, paused{false};
  void OnError(ErrorCode code, const std::string& text, bool offer, bool question, int link) override {
    RecordingEngineListener::OnError(code, text, offer, question, link);
    if (question)
      std::thread([c = ctx, a = answer, q = last_question()] { c->tasks().answer(q, a); }).detach();
  }
  void OnProgress(ProgressCategory category, int64_t file_done, int64_t overall_done, int64_t file_size,
                  int64_t overall_total, int64_t this_run, const std::string& name, int index,
                  int count) override {
    RecordingEngineListener::OnProgress(category, file_done, overall_done, file_size,
                                        overall_total, this_run, name, index, count);
    if (category == ProgressCategory::upload) {
      lock.acquire();
      uploads.push_back(ProgressReport{category, file_done, overall_done, file_size,
                                       overall_total, this_run, name, index, count});
      lock.release();
    }
    if (category == ProgressCategory::removal && pause_at_removal.exchange(false)) {
      ctx->tasks().request_pause();
      paused = true;
    }
  }
  std::vector<ProgressReport> upload_reports() {
    lock.acquire();
    auto out = uploads;
    lock.release();
    return out;
  }
  tv::counting_semaphore<1> lock{1};
  std::vector<ProgressReport> uploads;
};

class UploadPackageTask : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    pkg = std::make_unique<test::PackageDir>(std::string("upl_") + (GetParam() ? "zip" : "tar"));
    std::mt19937 rng(11);
    for (int i = 0; i < 9; ++i) {
      std::string data(1000 + i * 9000, '\0');
      for (auto& c : data) c = static_cast<char>(rng());
      add("shop/" + std::string(i % 2 ? "lib/" : "") + "f" + std::to_string(i) + ".bin", data);
    }
    add("shop/secret.php", "<?php // secret");
    add("shop/data/cache.txt", "");
    std::string error;
    ASSERT_TRUE(pkg->build(kJson, GetParam(), error)) << error;
    ASSERT_TRUE(open_context(*pkg, info, table, ctx));
    listener.ctx = ctx.get();
    ctx->tasks().set_listener(&listener);
    ctx->set_remote(true);
    fs::create_directories(ftp.root() + "/www");
    ctx->set_ftp_account("127.0.0.1", ftp.port(), ftp.user(), ftp.password(), "www");
    ctx->caps.overwrite_ok = 1;
    ctx->caps.chmod_works = 1;
    set_caps_text(ctx->caps.uploaded_file_permission, "644");
    set_caps_text(ctx->caps.uploaded_folder_permission, "755");
  }

  void add(const std::string& name, const std::string& data) {
    pkg->add(name, data);
    files[name] = data;
  }

  bool run_to_end() {
    return test::run_task_to_end(*ctx, listener, "done 1", [&] { return ctx->tasks().start_upload_package(); });
  }

  std::string log_text() { return test::log_text(*ctx); }

  unsigned mode_of(const std::string& relative) {
    return tvtest::server_file_mode(ftp.root() + "/www/" + relative) & 0777;
  }

  tvtest::FtpServer ftp;
  std::unique_ptr<test::PackageDir> pkg;
  std::map<std::string, std::string> files;
  PackageInfo info;
  std::unique_ptr<SectionTable> table;
  std::unique_ptr<InstallContext> ctx;
  AnsweringListener listener;
};

TEST_P(UploadPackageTask, UploadsEveryFileAndSetsThePackagesPermissions) {
  ASSERT_TRUE(run_to_end()) << log_text();
  for (const auto& [name, data] : files)
    EXPECT_TRUE(tvtest::TempDir::read_file(ftp.root() + "/www/" + name) == data) << name;
  const std::string log = log_text();
  EXPECT_NE(log.find("Upload Package\n"), std::string::npos);
  EXPECT_NE(log.find("upload_as_archive: 0\n"), std::string::npos);
  EXPECT_NE(log.find(GetParam() ? "Upload Package :: Zip Compression - will upload uncompressed\n"
                                : "Upload Package :: GZip Compression\n"),
            std::string::npos);
  // 9 files of 1000 + 9000 i bytes and two small ones: the average is above 20480.
  EXPECT_NE(log.find(": large.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Setting package permissions\n"), std::string::npos);
  EXPECT_TRUE(listener.has("status 160"));
  EXPECT_EQ(ctx->overall_total(), [&] {
    int64_t n = 0;
    for (const auto& f : files) n += static_cast<int64_t>(f.second.size());
    return n;
  }());
  if (GetParam()) return;  // a ZIP package carries no modes
  EXPECT_EQ(mode_of("shop/secret.php"), 0600u);
  EXPECT_EQ(mode_of("shop/data/"), 0777u);
  EXPECT_EQ(mode_of("shop/data/cache.txt"), 0666u);
  // The package folder is always set; files at the server's default are left alone.
  EXPECT_EQ(ftp.count("SITE"), 4);
}

TEST_P(UploadPackageTask, SecondRunSendsNothingAgain) {
  ctx->caps.chmod_works = 0;
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(ftp.count("SITE"), 0);
  const int stored = ftp.count("STOR");
  EXPECT_EQ(stored, static_cast<int>(files.size()));
  ftp.clear_log();
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(ftp.count("STOR"), 0);
}

TEST_P(UploadPackageTask, OtherSettingsAreOfferedForRemovalFirst) {
  // An earlier attempt uploaded into another folder of the same account.
  SettingsSnapshot old = ctx->snapshot();
  old.ftp_dir = "old";
  CreationJournal& journal = ctx->log().journal();
  journal.mark_done(journal.add(kKindFtp, false, "shop/", old, 0));
  journal.mark_done(journal.add(kKindFtp, true, "shop/a.php", old, 5));
  tvtest::TempDir::write_file(ftp.root() + "/old/shop/a.php", "older");
  ASSERT_TRUE(run_to_end()) << log_text();
  EXPECT_TRUE(listener.has(
      "error 0 0 1 -1 Settings changed.\nDelete installation files created with previous settings?"));
  EXPECT_FALSE(fs::exists(ftp.root() + "/old/shop"));
  EXPECT_TRUE(fs::exists(ftp.root() + "/www/shop/secret.php"));
  EXPECT_FALSE(journal.settings_changed(kKindFtp, ctx->snapshot()));
}

TEST_P(UploadPackageTask, AlreadyUploadedReportsDoneWithoutTransfer) {
  ctx->set_step(Step::package_uploaded, true);
  ASSERT_TRUE(run_to_end());
  EXPECT_TRUE(listener.has("status 1"));
  EXPECT_EQ(ftp.count("STOR"), 0);
}

// The task line follows the stages: connecting, the folder structure, the files, their
// permissions; file figures come only once the files are going.
TEST_P(UploadPackageTask, AnnouncesEachStageAsItBegins) {
  ASSERT_TRUE(run_to_end()) << log_text();
  std::vector<std::string> statuses;
  size_t uploading_at = 0, first_progress_at = 0;
  const auto calls = listener.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("status ", 0) == 0) statuses.push_back(calls[i]);
    if (calls[i] == "status 14") uploading_at = i;
    if (calls[i].rfind("progress 1 ", 0) == 0 && first_progress_at == 0) first_progress_at = i;
  }
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"status 1", "status 13", "status 14", "status 160"}));
  EXPECT_LT(uploading_at, first_progress_at);
}

// Every file is shown, the small ones too, and the page's "File i/n" never passes n.
TEST_P(UploadPackageTask, ShowsEveryFileWithinItsCount) {
  ctx->caps.chmod_works = 0;
  ASSERT_TRUE(run_to_end()) << log_text();
  const auto reports = listener.upload_reports();
  const int n = static_cast<int>(files.size());
  std::map<std::string, std::set<int>> indexes;
  for (const auto& r : reports) {
    EXPECT_EQ(r.file_count, n);
    EXPECT_GE(r.file_index, 0);
    EXPECT_LT(r.file_index, n) << r.file_name;
    if (r.file_done == r.file_size) indexes[r.file_name].insert(r.file_index);
  }
  std::set<int> all;
  for (const auto& [name, data] : files) {
    // The package's top folder is the package folder, "shop".
    ASSERT_EQ(indexes[name].size(), 1u) << name << " not shown whole once";
    all.insert(*indexes[name].begin());
  }
  EXPECT_EQ(all.size(), files.size());
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().overall_done, ctx->overall_total());
  ProgressFormatter page;
  page.status(status::archive_upload, 0);
  page.progress(reports.back(), 1000);
  EXPECT_EQ(page.view().file_label, "File " + std::to_string(n) + "/" + std::to_string(n) + ":");
}

// A cancel while files of other settings are being removed stops the task: nothing is
// uploaded, and what was not removed stays in the journal for a later removal or run.
TEST_P(UploadPackageTask, CancelWhileRemovingOtherSettingsStopsAndKeepsTheRestJournaled) {
  SettingsSnapshot old = ctx->snapshot();
  old.ftp_dir = "old";
  CreationJournal& journal = ctx->log().journal();
  journal.mark_done(journal.add(kKindFtp, false, "shop/", old, 0));
  const int kOld = 40;
  auto old_name = [](int i) { return "shop/o" + std::to_string(i) + ".php"; };
  for (int i = 0; i < kOld; ++i) {
    journal.mark_done(journal.add(kKindFtp, true, old_name(i), old, 5));
    tvtest::TempDir::write_file(ftp.root() + "/old/" + old_name(i), "older");
  }
  auto journaled = [&](const std::string& path) {
    std::vector<JournalEntry> entries;
    journal.entries_of_kind(kKindFtp, entries);
    for (const auto& e : entries)
      if (e.path == path && same_target(kKindFtp, e.settings, old)) return true;
    return false;
  };

  listener.pause_at_removal = true;
  ASSERT_TRUE(ctx->tasks().start_upload_package());
  ASSERT_TRUE(test::wait_until([&] { return listener.paused.load(); }, 60)) << log_text();
  ctx->tasks().request_cancel();
  ASSERT_TRUE(test::wait_until([&] { return ctx->tasks().running_tasks() == 0; }, 60));
  EXPECT_FALSE(listener.has("done 1"));
  EXPECT_EQ(ftp.count("STOR"), 0);
  int left = 0;
  for (int i = 0; i < kOld; ++i) {
    const bool there = fs::exists(ftp.root() + "/old/" + old_name(i));
    left += there;
    EXPECT_EQ(journaled(old_name(i)), there) << old_name(i);
  }
  // At most one removal per connection was under way when the task was paused.
  EXPECT_GE(left, kOld - ctx->connections());
  EXPECT_TRUE(journaled("shop/"));

  // The next run offers the rest again and takes it away.
  ASSERT_TRUE(run_to_end()) << log_text();
  EXPECT_FALSE(fs::exists(ftp.root() + "/old/shop"));
  EXPECT_FALSE(journal.settings_changed(kKindFtp, ctx->snapshot()));
  EXPECT_TRUE(tvtest::TempDir::read_file(ftp.root() + "/www/shop/secret.php") == files["shop/secret.php"]);
}

INSTANTIATE_TEST_SUITE_P(TarAndZip, UploadPackageTask, ::testing::Bool());

}  // namespace
}  // namespace tv
