// The upload_package task taking the fast way against the fixture FTP server and a PHP server
// serving its root (the same user, as on a host where PHP runs as the FTP account): the files
// as the package has them, two STORs in all, the script and the archive gone afterwards, every
// entry journaled; the fall-back when PHP writes as another user or the upload is damaged; and
// Cancel while the server unpacks.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "engine/run/install_context.h"
#include "engine/unpack/archive_upload.h"
#include "engine/unpack/unpack_script.h"
#include "state/installer_log.h"
#include "support/context_fixture.h"
#include "support/php_server.h"
#include "support/recording_listener.h"
#include "support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

const char* kJson = R"({"package_name": "Shop", "packager_version": "3.0",
  "archive_folder_name": "shop", "package_id": 5, "upload_as_archive": true,
  "modes": {"shop/secret.php": "600", "shop/data/": "777", "shop/data/cache.txt": "666"}})";

// Pauses the task at the first count of the unpacking, as a page would while it asks about
// Cancel.
struct PausingListener : test::RecordingEngineListener {
  InstallContext* ctx = nullptr;
  std::atomic<bool> pause_at_unpacking{false}, paused{false};
  void OnProgress(ProgressCategory category, int64_t file_done, int64_t overall_done, int64_t file_size,
                  int64_t overall_total, int64_t this_run, const std::string& name, int index,
                  int count) override {
    RecordingEngineListener::OnProgress(category, file_done, overall_done, file_size,
                                        overall_total, this_run, name, index, count);
    if (category == ProgressCategory::server_unpack && pause_at_unpacking.exchange(false)) {
      ctx->tasks().request_pause();
      paused = true;
    }
  }
};

struct RemovalDone : RemovalListener {
  void OnRemovalResult(bool r) override {
    result = r;
    reported = true;
  }
  std::atomic<bool> result{false}, reported{false};
};

class ArchiveUploadTask : public ::testing::Test {
 protected:
  explicit ArchiveUploadTask(std::vector<std::string> switches = {}) : ftp(std::move(switches)) {}

  void SetUp() override {
    pkg = std::make_unique<test::PackageDir>("archive_task");
    for (int i = 0; i < 40; ++i)
      add("shop/" + std::string(i % 3 ? "lib/" : "") + (i % 5 ? "" : "deep/er/") + "f" +
              std::to_string(i) + ".php",
          "<?php // " + std::string(100 + i * 37, char('a' + i % 26)) + "\n");
    add("shop/secret.php", "<?php // secret");
    add("shop/data/cache.txt", "");
    add_more();
    std::string error;
    ASSERT_TRUE(pkg->build(kJson, false, error)) << error;
    ASSERT_TRUE(test::open_context(*pkg, info, table, ctx));
    listener.ctx = ctx.get();
    ctx->tasks().set_listener(&listener);
    ctx->set_remote(true);
    ctx->set_ftp_account("127.0.0.1", ftp.port(), ftp.user(), ftp.password(), "www");
    ctx->set_http_url(php.url("www/"));
    // What the account check and the web test found.
    fs::create_directories(work_folder());
    ctx->check_flags().web_checked = true;
    ctx->check_flags().web_result = 1;
    ctx->caps.gzip = 1;
    ctx->caps.overwrite_ok = 1;
    ctx->caps.chmod_works = 1;
    set_caps_text(ctx->caps.uploaded_file_permission, "644");
    set_caps_text(ctx->caps.uploaded_folder_permission, "755");
  }

  // More files of a case's own, before the package is built.
  virtual void add_more() {}
  void add(const std::string& name, const std::string& data) {
    pkg->add(name, data);
    files[name] = data;
  }
  std::string work_folder() const { return ftp.root() + "/www/shop/" + ctx->work_folder_name(); }

  bool run_to_end() {
    return test::run_task_to_end(*ctx, listener, "done 1", [&] { return ctx->tasks().start_upload_package(); });
  }
  std::string log_text() { return test::log_text(*ctx); }
  void expect_files_as_packaged() {
    for (const auto& [name, data] : files)
      EXPECT_TRUE(tvtest::TempDir::read_file(ftp.root() + "/www/" + name) == data) << name;
    EXPECT_EQ(mode_of("shop/secret.php"), 0600u);
    EXPECT_EQ(mode_of("shop/data/"), 0777u);
    EXPECT_EQ(mode_of("shop/data/cache.txt"), 0666u);
    EXPECT_EQ(mode_of("shop/lib/f1.php"), 0644u);
  }
  // Nothing of ours is left in the work folder: script, archive, probe file, temporary files.
  void expect_work_folder_clean() {
    for (const auto& e : fs::recursive_directory_iterator(ftp.root())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("tarvolo-work-dir-", 0) == 0) continue;
      EXPECT_EQ(name.find("tarvolo-"), std::string::npos) << e.path();
      EXPECT_EQ(name.find(".part"), std::string::npos) << e.path();
    }
    EXPECT_TRUE(fs::is_empty(work_folder()));
  }
  unsigned mode_of(const std::string& relative) {
    return static_cast<unsigned>(tvtest::server_file_mode(ftp.root() + "/www/" + relative));
  }
  // Journaled entries of the package (the work folder's own are left out).
  std::set<std::string> journaled() {
    std::vector<JournalEntry> entries;
    ctx->log().journal().entries_of_kind(kKindFtp, entries);
    std::set<std::string> out;
    const std::string work = "shop/" + ctx->work_folder_name() + "/";
    for (const auto& e : entries)
      if (e.path.rfind(work, 0) != 0) out.insert(e.path);
    return out;
  }
  // The package's files and folders on the server, as journal paths.
  std::set<std::string> on_server() {
    std::set<std::string> out;
    const std::string shop = ftp.root() + "/www/shop";
    for (auto it = fs::recursive_directory_iterator(shop); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = fs::relative(it->path(), ftp.root() + "/www").generic_string();
      if (it->path() == work_folder()) {
        it.disable_recursion_pending();
        continue;
      }
      out.insert(it->is_directory() ? rel + "/" : rel);
    }
    return out;
  }

  tvtest::FtpServer ftp;
  tvtest::PhpServer php{ftp.root()};
  std::unique_ptr<test::PackageDir> pkg;
  std::map<std::string, std::string> files;
  PackageInfo info;
  std::unique_ptr<SectionTable> table;
  std::unique_ptr<InstallContext> ctx;
  PausingListener listener;
};

TEST_F(ArchiveUploadTask, UnpacksOnTheServerWithTwoStorsAndJournalsEveryEntry) {
  ASSERT_TRUE(run_to_end()) << log_text();
  expect_files_as_packaged();
  // The script and the archive; no file of the package went up on its own, and no SITE CHMOD
  // but the owner test's.
  EXPECT_EQ(ftp.count("STOR"), 2);
  EXPECT_EQ(ftp.count("SITE"), 1);
  expect_work_folder_clean();
  const std::string log = log_text();
  EXPECT_NE(log.find("Upload as one archive: the package asks for it, the web test passed and "
                     "the server's PHP reads gzip\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The package was unpacked on the server.\n"), std::string::npos) << log;
  EXPECT_TRUE(listener.has("status 14"));
  EXPECT_TRUE(listener.has("status 170"));
  // 40 files, 2 more, and the folders lib, deep, deep/er, lib/deep, lib/deep/er, data.
  EXPECT_TRUE(listener.has("progress 170 0 48 0 48 0 "));
  EXPECT_EQ(journaled(), on_server());
  EXPECT_EQ(ctx->overall_total(), [&] {
    int64_t n = 0;
    for (const auto& [name, data] : files) n += int64_t(data.size());
    return n;
  }());
}

// A package whose archive is big enough to go up in parts, one per connection.
class ArchiveUploadInParts : public ArchiveUploadTask {
 protected:
  void add_more() override {
    std::string media(9 << 20, '\0');
    std::mt19937 rng(3);
    for (auto& c : media) c = static_cast<char>(rng());
    add("shop/media.bin", media);
  }
};

TEST_F(ArchiveUploadInParts, PartsGoUpOnTheirOwnConnectionsAndTheScriptJoinsThem) {
  ctx->settings().upload_mode = UploadMode::archive;  // "auto" sends large files one by one
  ASSERT_TRUE(run_to_end()) << log_text();
  expect_files_as_packaged();
  // The script and the parts, each on a connection of its own; then nothing of them is left.
  std::map<std::string, int> part_connection;
  std::set<int> connections;
  for (const auto& c : ftp.commands())
    if (c.verb == "STOR" && c.line.find(".part") != std::string::npos) {
      part_connection[c.line.substr(c.line.find(".part"))] = c.connection;
      connections.insert(c.connection);
    }
  const int parts = archive_parts(table->files_length, ctx->connections());
  ASSERT_GE(parts, 2);
  EXPECT_EQ(int(part_connection.size()), parts);
  EXPECT_EQ(int(connections.size()), parts);
  EXPECT_EQ(ftp.count("STOR"), 1 + parts);
  expect_work_folder_clean();
  const std::string log = log_text();
  EXPECT_NE(log.find("Uploading the package archive in " + std::to_string(parts) + " parts, one per connection"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The package was unpacked on the server.\n"), std::string::npos) << log;
  EXPECT_EQ(journaled(), on_server());
}

class ArchiveUploadPhpAsOtherUser : public ArchiveUploadTask {
 protected:
  ArchiveUploadPhpAsOtherUser() : ArchiveUploadTask({"--foreign-match", "tarvolo-owner-"}) {}
};

TEST_F(ArchiveUploadPhpAsOtherUser, FallsBackToOneUploadPerFile) {
  ASSERT_TRUE(run_to_end()) << log_text();
  expect_files_as_packaged();
  EXPECT_GT(ftp.count("STOR"), 40);
  const std::string log = log_text();
  EXPECT_NE(log.find("Upload file by file: files written by PHP do not belong to the FTP account"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("unpacked on the server"), std::string::npos);
  EXPECT_FALSE(listener.has("status 170"));
  expect_work_folder_clean();
}

class ArchiveUploadDamaged : public ArchiveUploadTask {
 protected:
  ArchiveUploadDamaged() : ArchiveUploadTask({"--corrupt-match", "tarvolo-files-"}) {}
};

TEST_F(ArchiveUploadDamaged, TheScriptSeesTheDamageAndEveryFileGoesUpOnItsOwn) {
  ASSERT_TRUE(run_to_end()) << log_text();
  expect_files_as_packaged();
  const std::string log = log_text();
  const bool seen = log.find("Upload file by file: the archive on the server differs from the package") !=
                        std::string::npos ||
                    log.find("Upload file by file: the script could not read the archive on the server") !=
                        std::string::npos;
  EXPECT_TRUE(seen) << log;
  EXPECT_FALSE(listener.has("status 170"));
  expect_work_folder_clean();
  EXPECT_EQ(journaled(), on_server());
}

TEST_F(ArchiveUploadTask, CancelWhileUnpackingLeavesOnlyJournaledEntriesAndTheRemovalTakesThem) {
  listener.pause_at_unpacking = true;
  ASSERT_TRUE(ctx->tasks().start_upload_package());
  ASSERT_TRUE(test::wait_until([&] { return listener.paused.load(); }, 60)) << log_text();
  // Part of the package is there, all of it journaled.
  const std::set<std::string> part = on_server();
  EXPECT_FALSE(part.empty());
  EXPECT_LT(part.size(), 48u);
  EXPECT_EQ(journaled(), part);
  ctx->tasks().request_cancel();
  ASSERT_TRUE(test::wait_until([&] { return ctx->tasks().running_tasks() == 0; }, 60));
  EXPECT_FALSE(listener.has("done 1"));
  EXPECT_EQ(on_server(), part);
  EXPECT_EQ(journaled(), part);
  expect_work_folder_clean();

  RemovalDone removal;
  ASSERT_TRUE(ctx->tasks().start_remove_installation(removal));
  ASSERT_TRUE(test::wait_until([&] { return ctx->tasks().running_tasks() == 0; }, 60));
  EXPECT_TRUE(removal.reported.load());
  EXPECT_TRUE(on_server().empty());
}

// Once files are unpacked a failure is no longer a fall-back: it is the task's error.
TEST_F(ArchiveUploadTask, AFailureAfterTheFirstUnpackedEntryIsReportedAsAnError) {
  // A folder where the package has its last file.
  fs::create_directories(ftp.root() + "/www/shop/lib/f38.php");
  EXPECT_FALSE(run_to_end());
  EXPECT_TRUE(listener.has("error 0 0 0 -1 Unpacking on the server failed: the unpacking script stopped: not a file: lib%2Ff38.php"))
      << log_text();
  EXPECT_EQ(log_text().find("Upload file by file"), std::string::npos);
  EXPECT_EQ(ftp.count("STOR"), 2);
  expect_work_folder_clean();
}

}  // namespace
}  // namespace tv
