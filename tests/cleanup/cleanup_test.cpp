// tidy and remove_installation against the real FTP and web servers: what goes, what stays,
// and where it is taken from.
#include <gtest/gtest.h>

#include <set>

#include "loaders/engine_target.h"

namespace tv::test {
namespace {

// Every path below `root`, folders with a trailing "/".
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  // Iterating a folder that does not exist would throw, so a missing root counts as an empty tree.
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // generic_string gives forward slashes on every platform, so the expected sets can be written
    // one way.
    std::string rel = fs::relative(e.path(), root).generic_string();
    // The test is on the start of the relative path, so entries inside a folder of that name are
    // left out too.
    if (rel.rfind(".loader-fixture", 0) == 0) continue;  // the fixture's own notes
    out.insert(e.is_directory() ? rel + "/" : rel);
  }
  return out;
}

// Receives the outcome of start_remove_installation. The result is stored before the reported
// flag, so a reader that sees the flag set reads the result belonging to it; both are atomic, so
// the report may come from another thread than the test's.
class RemovalResult : public RemovalListener {
 public:
  void OnRemovalResult(bool r) override {
    result = r;
    reported = true;
  }
  std::atomic<bool> result{false}, reported{false};
};

// Fills the context's records of created items by hand, then runs the tidy or removal task and
// compares what is left on disk. The removal listener is a member because the task gets it by
// reference and must not outlive it.
class Cleanup : public EngineTarget {
 protected:
  // What check_account leaves behind: the package, work and tmp folders and the setup script.
  void record_prepared_target() {
    // Only records are made here, nothing on the server. Each record carries the settings of this
    // moment, which later decide where the item is deleted. The first flag marks temporary items:
    // false for the package folder, which tidy must keep.
    const SettingsSnapshot s = ctx->snapshot();
    ctx->created_folders.add({s, "shop", false, true});
    ctx->created_folders.add({s, work, true, true});
    ctx->created_folders.add({s, work + "/tmp", true, true});
    ctx->created_files.add({s, work + "/setup.php", true, true});
  }
  bool tidy() { return run([&] { return ctx->tasks().start_task(EngineTask::tidy); }); }
  bool remove() {
    // The flag may still be set from an earlier call, so it is cleared first. It is read again
    // only after run returns, so a task that ends without reporting makes this false.
    removal.reported = false;
    return run([&] { return ctx->tasks().start_remove_installation(removal); }) && removal.reported;
  }
  RemovalResult removal;
};

TEST_F(Cleanup, TidyTakesTheWorkFolderAndKeepsThePackage) {
  record_prepared_target();
  tvtest::TempDir::write_file(ftp.root() + "/shop/index.php", "<?php");
  tvtest::TempDir::write_file(ftp.root() + "/" + work + "/tmp/copy.tmp", "left by the script");
  // copy.tmp is known through server_paths and not through created_files, so its deletion is asked
  // of the setup script, as the request at the end of the test shows.
  ctx->server_paths.add("copy.tmp");
  fs::create_directories(ftp.root() + "/shop/veltrax");
  ctx->caps.chmod_works = 1;
  ASSERT_TRUE(tidy());
  // The whole list is compared, so one success without text and no warning beside it is the only
  // outcome that passes.
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 6 "});
  EXPECT_EQ(tree(ftp.root()), (std::set<std::string>{"shop/", "shop/index.php", "shop/veltrax/"}));
  EXPECT_TRUE(ctx->server_paths.empty());
  // Three folder records went in; the work folder and its tmp folder are gone from the list.
  EXPECT_EQ(ctx->created_folders.size(), 1u);  // the package folder is not temporary
  const auto lines = ftp.command_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SITE chmod 755 \"shop/veltrax\""), lines.end());
  const auto requests = values.requests();
  // The dot of copy.tmp arrives percent-encoded, so the literal has to hold %2E.
  EXPECT_NE(std::find(requests.begin(), requests.end(), "setup cmd=delete-files&paths=copy%2Etmp"),
            requests.end());
}

TEST_F(Cleanup, TidyWithAnUndeletableWorkFileWarnsAndStillCompletes) {
  record_prepared_target();
  // Not made by the installer, so nothing deletes it and the tmp folder cannot go.
  tvtest::TempDir::write_file(ftp.root() + "/" + work + "/tmp/stray.txt", "x");
  ASSERT_TRUE(tidy());
  const auto calls = listener.calls();
  ASSERT_EQ(calls.size(), 2u);
  // The warning comes before the completion and carries the same number, 6, so a listener must not
  // take the error as the end of the task.
  EXPECT_EQ(calls[0], "error 6 0 0 -1 It was not possible to delete some temporary files or "
                      "folders\nin the server's working folder '" + work +
                          "'.\n\nYou may need to delete these items manually.\n");
  EXPECT_EQ(calls[1], "done 6 ");
  EXPECT_TRUE(ctx->created_folders.contains(work + "/tmp"));  // tried again by a later removal
  EXPECT_NE(log_text().find("Can't delete temp files."), std::string::npos);
}

TEST_F(Cleanup, CancelWithoutWorkFolderRemovesNothing) {
  record_prepared_target();
  // Cleared after the records were made, so there are items to delete and the empty name alone
  // holds the removal back.
  ctx->settings().work_folder_name.clear();
  const auto before = tree(ftp.root());
  ASSERT_TRUE(remove());
  EXPECT_TRUE(removal.result);
  EXPECT_EQ(tree(ftp.root()), before);
  // An unchanged tree could also follow from refused deletions; the command counts show that none
  // was tried.
  EXPECT_EQ(ftp.count("DELE") + ftp.count("RMD"), 0);
}

TEST_F(Cleanup, RemovalDeletesItemsWhereTheyWereMade) {
  fs::create_directories(ftp.root() + "/old/made");
  tvtest::TempDir::write_file(ftp.root() + "/old/made/file.txt", "x");
  fs::create_directories(ftp.root() + "/new/made");
  tvtest::TempDir::write_file(ftp.root() + "/new/made/file.txt", "keep");
  // Both accounts are the same server and login and differ only in the start folder, old or new.
  // The relative path made/file.txt exists under each, so only the settings kept in the records
  // can tell the two apart.
  ctx->set_ftp_account("127.0.0.1", ftp.port(), ftp.user(), ftp.password(), "old");
  const SettingsSnapshot old_settings = ctx->snapshot();
  ctx->created_folders.add({old_settings, "made", false, true});
  ctx->created_files.add({old_settings, "made/file.txt", false, true});
  // From here on the context points at the wrong copy; a removal using the current settings would
  // delete new/made instead.
  ctx->set_ftp_account("127.0.0.1", ftp.port(), ftp.user(), ftp.password(), "new");
  ASSERT_TRUE(remove());
  EXPECT_TRUE(removal.result);
  EXPECT_FALSE(exists("old/made"));
  EXPECT_TRUE(exists("new/made/file.txt"));
  EXPECT_EQ(ctx->created_files.size() + ctx->created_folders.size(), 0u);
}

TEST_F(Cleanup, WithoutListenerRemovalStillDeletesCreatedItems) {
  record_prepared_target();
  // This drops the general task listener only. The removal outcome goes to the separate listener
  // passed to start_remove_installation, so remove can still wait for it.
  ctx->tasks().set_listener(nullptr);
  ASSERT_TRUE(remove());
  EXPECT_TRUE(removal.result);
  EXPECT_FALSE(exists("shop"));
}

// A cancel after the upload and the loader installation takes everything away again.
TEST_F(Cleanup, RemoteRollbackLeavesTargetAsBefore) {
  fs::remove_all(ftp.root() + "/shop");
  tvtest::TempDir::write_file(ftp.root() + "/other/keep.txt", "the user's own");
  // Taken before this test writes the work folder and before the upload makes shop, so the final
  // comparison demands that both are gone while other/keep.txt stays.
  const auto before = tree(ftp.root());
  fs::create_directories(ftp.root() + "/" + work + "/tmp");
  tvtest::TempDir::write_file(ftp.root() + "/" + work + "/setup.php",
                              tvtest::helper_stub("setup", &values));
  record_prepared_target();
  ASSERT_TRUE(run([&] { return ctx->tasks().start_upload_package(); }));
  ASSERT_TRUE(listener.has("done 1")) << ::testing::PrintToString(listener.calls());
  ASSERT_TRUE(exists("shop/index.php"));
  ctx->package().encoded_files = true;
  ctx->caps.can_write = ctx->caps.url_open = 1;
  ASSERT_TRUE(run([&] { return ctx->tasks().start_check_loaders(); }));
  ASSERT_TRUE(listener.has("done 5")) << ::testing::PrintToString(listener.calls());
  // Shows that the loader step really added a file beside the uploaded ones; without it the
  // rollback could pass with less to undo.
  ASSERT_TRUE(exists("shop/veltrax/veltrax-encoded-file.php"));
  ASSERT_TRUE(remove());
  EXPECT_TRUE(removal.result);
  EXPECT_TRUE(listener.has("status 3"));
  EXPECT_EQ(tree(ftp.root()), before);
}

TEST_F(Cleanup, LocalRollbackLeavesTargetAsBefore) {
  tvtest::TempDir local;
  tvtest::TempDir::write_file(local.path() + "/other/keep.txt", "the user's own");
  const auto before = tree(local.path());
  ctx->set_remote(false);
  ctx->set_local_dir(local.path());
  // The snapshot has to follow set_remote and set_local_dir, since the records made from it must
  // point into the local folder and not at the FTP server.
  const SettingsSnapshot s = ctx->snapshot();
  fs::create_directories(local.path() + "/" + work + "/tmp");
  // The package folder is recorded before the installation creates it, and no setup script is
  // recorded because none is written here.
  ctx->created_folders.add({s, "shop", false, true});
  ctx->created_folders.add({s, work, true, true});
  ctx->created_folders.add({s, work + "/tmp", true, true});
  ASSERT_TRUE(run([&] { return ctx->tasks().start_install_local(); }));
  ASSERT_TRUE(listener.has("done 2")) << ::testing::PrintToString(listener.calls());
  ctx->package().encoded_files = true;
  ASSERT_TRUE(run([&] { return ctx->tasks().start_check_loaders(); }));
  ASSERT_TRUE(listener.has("done 5")) << ::testing::PrintToString(listener.calls());
  ASSERT_TRUE(fs::exists(local.path() + "/shop/veltrax/veltrax-encoded-file.php"));
  ASSERT_TRUE(remove());
  EXPECT_TRUE(removal.result);
  // The local removal reports status 4 where the remote one above reports status 3.
  EXPECT_TRUE(listener.has("status 4"));
  EXPECT_EQ(tree(local.path()), before);
}

}  // namespace
}  // namespace tv::test
