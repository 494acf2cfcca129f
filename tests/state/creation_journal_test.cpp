/*
 * Checks the journal of created paths that an InstallerLog carries. An entry joins a kind, a path
 * and a size with a snapshot of the settings it was made under, and add() returns the index that
 * mark_done() and withdraw() take. A path counts as created only once an entry for it is done.
 * Withdrawing leaves the other indices alone, while forgetting the entries of another target
 * removes them and moves later ones down.
 */
#include <gtest/gtest.h>

#include "state/installer_log.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(log.open(dir.file("log.txt")));
        ftp.remote = true;
        ftp.ftp_host = "h";
        ftp.ftp_user = "u";
        ftp.ftp_dir = "old";
        ftp.local_dir = "/l";
    }
    SettingsSnapshot snap(const InstallSettings& s) { return make_snapshot(s, "u.php", "s.php"); }

    // Members are destroyed in reverse order, so the log goes before the folder its file is in.
    // The journal reference must come after the log it is bound to.
    tvtest::TempDir dir;
    InstallerLog log;
    CreationJournal& journal = log.journal();
    InstallSettings ftp;
};

TEST_F(JournalTest, AddLogsAndWasCreatedNeedsDone) {
    EXPECT_EQ(journal.add(kKindFtp, false, "old/shop", snap(ftp), 0), 0u);
    EXPECT_EQ(journal.add(kKindFtp, true, "old/shop/a.php", snap(ftp), 123), 1u);
    // The line is read while the log is still open, so add() must have written it out by the time
    // it returns.
    EXPECT_NE(dir.read("log.txt").find("] 1 old/shop/a.php 123 bytes CONTEXT : h\t21\thttp://\t/l\n"),
              std::string::npos);
    EXPECT_FALSE(journal.was_created(kKindFtp, "old/shop/a.php"));
    journal.mark_done(1);
    journal.mark_done(99);  // out of range: ignored
    EXPECT_TRUE(journal.was_created(kKindFtp, "old/shop/a.php"));
    EXPECT_FALSE(journal.was_created(kKindLocal, "old/shop/a.php"));
    EXPECT_FALSE(journal.was_created(kKindFtp, "old/shop/a.ph"));
    // The folder has an entry, but it was never marked done.
    EXPECT_FALSE(journal.was_created(kKindFtp, "old/shop"));
}

TEST_F(JournalTest, WithdrawnEntryIsListedNowhereAndKeepsTheOtherIndices) {
    journal.add(kKindFtp, true, "old/a.php", snap(ftp), 1);
    journal.add(kKindFtp, true, "old/b.php", snap(ftp), 2);
    journal.add(kKindFtp, true, "old/c.php", snap(ftp), 3);
    journal.mark_done(1);
    journal.withdraw(1);
    // Entry 1 was already done when withdrawn, and entry 0 was not; both must vanish. "old/c.php"
    // keeps index 2, which the next mark_done() relies on.
    journal.withdraw(0);
    journal.withdraw(7);  // out of range: ignored
    journal.mark_done(2);
    EXPECT_FALSE(journal.was_created(kKindFtp, "old/b.php"));
    EXPECT_TRUE(journal.was_created(kKindFtp, "old/c.php"));
    std::vector<JournalEntry> entries;
    journal.entries_of_kind(kKindFtp, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "old/c.php");
    InstallSettings moved = ftp;
    moved.ftp_dir = "new";
    EXPECT_EQ(journal.entries_made_elsewhere(kKindFtp, moved), (std::vector<std::size_t>{2}));
}

TEST_F(JournalTest, ChangedTargetIsReportedAndForgotten) {
    InstallSettings moved = ftp;
    moved.ftp_dir = "new";
    InstallSettings local = ftp;
    local.remote = false;
    journal.add(kKindFtp, false, "old/a", snap(ftp), 0);
    journal.add(kKindLocal, false, "/l/a", snap(local), 0);
    journal.add(kKindFtp, false, "old/b", snap(ftp), 0);
    journal.add(kKindFtp, false, "new/a", snap(moved), 0);
    journal.add(kKindFtp, false, "old/c", snap(ftp), 0);

    // Index 1 is of the other kind and index 3 was made under the new folder. The rest come newest
    // first, so removing them in this order would not shift the indices still to come.
    EXPECT_EQ(journal.entries_made_elsewhere(kKindFtp, moved), (std::vector<std::size_t>{4, 2, 0}));
    EXPECT_TRUE(journal.settings_changed(kKindFtp, moved));
    EXPECT_FALSE(journal.settings_changed(kKindLocal, moved)) << "same local_dir, other FTP folder";

    InstallSettings other_host = local;
    other_host.ftp_host = "elsewhere";
    // For local entries the folder on this machine decides, so another FTP host is no change of
    // target.
    EXPECT_FALSE(journal.settings_changed(kKindLocal, other_host));

    EXPECT_TRUE(journal.forget_entries_made_elsewhere(kKindFtp, moved));
    std::vector<JournalEntry> left;
    journal.entries_of_kind(kKindFtp, left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, "new/a");
    left.clear();
    journal.entries_of_kind(kKindLocal, left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, "/l/a");
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(JournalTest, ForgettingKeepsWasCreatedInStep) {
    InstallSettings moved = ftp;
    moved.ftp_dir = "new";
    // The same path done under both targets, one only under the old one, one marked twice.
    journal.mark_done(journal.add(kKindFtp, true, "a.php", snap(ftp), 1));
    journal.mark_done(journal.add(kKindFtp, true, "a.php", snap(moved), 1));
    const std::size_t twice = journal.add(kKindFtp, true, "b.php", snap(ftp), 1);
    journal.mark_done(twice);
    // Marking twice must not count twice, or "b.php" would still pass as created after its single
    // entry is forgotten.
    journal.mark_done(twice);
    journal.add(kKindFtp, true, "c.php", snap(moved), 1);
    journal.mark_done(journal.add(kKindLocal, true, "b.php", snap(ftp), 1));

    journal.forget_entries_made_elsewhere(kKindFtp, moved);
    EXPECT_TRUE(journal.was_created(kKindFtp, "a.php")) << "the new target's entry stays";
    EXPECT_FALSE(journal.was_created(kKindFtp, "b.php"));
    EXPECT_FALSE(journal.was_created(kKindFtp, "c.php"));
    EXPECT_TRUE(journal.was_created(kKindLocal, "b.php"));

    // Indices after the removal still name the right entries.
    ASSERT_EQ(journal.size(), 3u);
    // Old indices 0 and 2 are gone, so "c.php" has moved from 3 to 1, behind the remaining
    // "a.php".
    journal.mark_done(1);
    EXPECT_TRUE(journal.was_created(kKindFtp, "c.php"));
    // With the first target current again, the entries made under "new" are the foreign ones, and
    // both go although they are done.
    journal.forget_entries_made_elsewhere(kKindFtp, ftp);
    EXPECT_FALSE(journal.was_created(kKindFtp, "a.php"));
    EXPECT_FALSE(journal.was_created(kKindFtp, "c.php"));
}

TEST_F(JournalTest, EntriesOfKindOldestFirst) {
    for (const char* p : {"a", "b", "c"}) journal.add(kKindLocal, true, p, snap(ftp), 1);
    std::vector<JournalEntry> out;
    journal.entries_of_kind(kKindLocal, out);
    ASSERT_EQ(out.size(), 3u);
    // Joining the paths checks the order in one step: oldest first, the reverse of
    // entries_made_elsewhere().
    EXPECT_EQ(out[0].path + out[1].path + out[2].path, "abc");
    EXPECT_TRUE(out[0].is_file);
    EXPECT_EQ(out[0].settings.setup_script, "s.php");
}

}  // namespace
}  // namespace tv
