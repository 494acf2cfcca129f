// Files by name, the same on every system, and the Windows rules for names and roots (pure
// text, so they are checked here as well as on Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "package/safe_path.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/open_folder.h"
#include "support/temp_dir.h"

namespace {

using namespace tv;

TEST(WindowsNames, DevicesTrailingDotsAndReservedCharactersAreRefused) {
  struct Case {
    const char* name;
    bool refused;
  };
  // A device name counts when it is the whole part before the first dot, in either case and even
  // with a space behind it: NUL.tar.gz and "nul .txt" are refused. A longer word that only starts
  // with one, such as CONSOLE or COM10, is allowed.
  const Case cases[] = {
      {"index.php", false},    {"CONSOLE.php", false}, {"COM10", false},    {"con-fig.php", false},
      {"lpt.txt", false},      {".htaccess", false},   {"a b.txt", false},  {"CON", true},
      {"con.txt", true},       {"Aux.php", true},      {"nul .txt", true},  {"NUL.tar.gz", true},
      {"COM1", true},          {"lpt9.log", true},     {"conin$", true},    {"file.", true},
      {"file ", true},         {"a:b", true},          {"a*b", true},       {"what?", true},
      {"x<y", true},           {"pipe|d", true},       {"q\"uote", true},   {"tab\there", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!windows_name_reason(c.name).empty(), c.refused) << c.name;
}

TEST(WindowsRoots, DrivesAndSharesAreAbsoluteAndNothingElse) {
  struct Case {
    const char* path;
    size_t root;
  };
  // The root includes the separator behind it: C:/ is 3, and //server/share/ is 15, or 14 when
  // nothing follows the share. C: and C:relative depend on the drive's current folder, and
  // /var/www names no drive, so their root is 0.
  const Case cases[] = {
      {"C:/inetpub/www", 3}, {"c:\\Users\\me", 3}, {"C:", 0},          {"C:relative", 0},
      {"/var/www", 0},       {"www/site", 0},      {"//server/share/app", 15},
      {"\\\\server\\share", 14}, {"//server", 0},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_root_length(c.path), c.root) << c.path;
}

TEST(FilesByName, WriteOpenModesKeepWhatIsThere) {
  tvtest::TempDir dir;
  const std::string path = dir.file("log.txt");

  int fd = open_for_writing(path, WriteOpen::append_new, true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, "one\n"));
  EXPECT_TRUE(write_all(fd, "two\n"));
  EXPECT_TRUE(close_file(fd));
  EXPECT_EQ(dir.read("log.txt"), "one\ntwo\n");

  // A file already there is never taken over by a "new" open.
  EXPECT_LT(open_for_writing(path, WriteOpen::create_new, false), 0);
  // Both "new" modes must fail on an existing file, append_new included, although it only adds at
  // the end.
  EXPECT_LT(open_for_writing(path, WriteOpen::append_new, true), 0);
  EXPECT_EQ(dir.read("log.txt"), "one\ntwo\n");

  fd = open_for_writing(path, WriteOpen::truncate, false);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, "3"));
  EXPECT_TRUE(close_file(fd));
  // Eight bytes were there before; a leftover tail would show behind the 3.
  EXPECT_EQ(dir.read("log.txt"), "3");

  // A folder is not a file to write.
  ASSERT_TRUE(make_folder(dir.file("sub")));
  EXPECT_LT(open_for_writing(dir.file("sub"), WriteOpen::truncate, false), 0);
  EXPECT_EQ(path_kind(dir.file("sub")), PathKind::folder);
  EXPECT_EQ(path_kind(path), PathKind::file);
  EXPECT_EQ(path_kind(dir.file("none")), PathKind::missing);
}

TEST(FilesByName, ReadsAtOffsetsAndWholeFiles) {
  tvtest::TempDir dir;
  // The zero byte and the CR LF pair show up any text handling on the way. The layout is head at
  // 0, the zero at 4, tail at 5 and the line end at 9, 11 bytes in total.
  const std::string path = dir.write("data.bin", std::string("head\0tail\r\n", 11));
  const int fd = open_for_reading(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(open_file_size(fd), 11);
  char buf[8] = {};
  EXPECT_EQ(read_at(fd, buf, 4, 5), 4);
  EXPECT_EQ(std::string(buf, 4), "tail");
  EXPECT_EQ(read_at(fd, buf, 8, 9), 2);  // binary: the line end comes back as it is
  EXPECT_EQ(std::string(buf, 2), "\r\n");
  // Reading exactly at the end gives 0, not an error, so a caller can loop until 0.
  EXPECT_EQ(read_at(fd, buf, 8, 11), 0);
  EXPECT_TRUE(close_file(fd));

  std::string whole;
  ASSERT_TRUE(read_whole_file(path, whole));
  EXPECT_EQ(whole, std::string("head\0tail\r\n", 11));
  EXPECT_EQ(file_size(path), 11u);
  EXPECT_FALSE(read_whole_file(dir.file("none"), whole));
}

TEST(FilesByName, UniqueNamesReplaceAndRemove) {
  tvtest::TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    std::string path;
    // The file is created and handed back open, with its path in the last argument, so the caller
    // has to close the descriptor.
    const int fd = make_unique_file(dir.path(), "copy-", ".txt", path);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(close_file(fd));
    EXPECT_TRUE(path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) << path;
    names.insert(path);
  }
  EXPECT_EQ(names.size(), 3u);
  const std::string folder = make_unique_folder(dir.path(), "run-");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(path_kind(folder), PathKind::folder);
  // Three files and one folder: closing a unique file does not delete it.
  EXPECT_EQ(folder_names(dir.path()).size(), 4u);

  tvtest::TempDir::write_file(dir.file("new"), "new");
  tvtest::TempDir::write_file(dir.file("old"), "old");
  EXPECT_TRUE(replace_file(dir.file("new"), dir.file("old")));  // over a file that is there
  EXPECT_EQ(dir.read("old"), "new");
  EXPECT_EQ(path_kind(dir.file("new")), PathKind::missing);
  EXPECT_TRUE(remove_file(dir.file("old")));
  EXPECT_TRUE(remove_folder(folder));
  // Removing a folder that is already gone counts as a failure.
  EXPECT_FALSE(remove_folder(folder));
}

// A link planted in the target must never carry a write outside it: not at the end of the
// path, and not on the way down.
TEST(FilesByName, LinksAreNeverFollowedIntoAWrite) {
  tvtest::TempDir outside, target;
  std::error_code ec;
  std::filesystem::create_directory_symlink(outside.path(), target.file("folder-link"), ec);
  // The victim file does not exist, so this link dangles. A write that followed it would create
  // the file in the outside folder, which the last check of the test would see. It is tried only
  // if the first link worked, so that ec keeps the first error.
  if (!ec) std::filesystem::create_symlink(outside.file("victim"), target.file("file-link"), ec);
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();

  EXPECT_LT(open_for_writing(target.file("file-link"), WriteOpen::truncate, false), 0);
  EXPECT_LT(open_file_below(target.path(), "file-link"), 0);
  // Here the link is in the middle of the path and the last name is an ordinary one, so checking
  // only the final part would not be enough.
  EXPECT_LT(open_file_below(target.path(), "folder-link/planted.php"), 0);
  EXPECT_FALSE(make_folders_below(target.path(), "folder-link/sub"));
  EXPECT_FALSE(OpenFolder::open(target.path()).enter("folder-link", false).valid());
  // The link itself is reported; looking through it would give missing, as its target is not
  // there.
  EXPECT_EQ(path_kind(target.file("file-link")), PathKind::link);
  EXPECT_TRUE(folder_names(outside.path()).empty());
}

}  // namespace
