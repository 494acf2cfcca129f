// On Windows a package entry named like a device, or ending in a dot, would write somewhere
// else than the name says (or nowhere): such entries are refused before anything is made.
#include <gtest/gtest.h>

#include "package/safe_path.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

TEST(WindowsSafePaths, DeviceNamesAndTrailingDotsAreRefusedBelowTheTarget) {
  tvtest::TempDir target;
  for (const char* name : {"con.txt", "lib/aux/x.php", "NUL", "docs./a.txt", "a /b.txt", "c:evil.txt",
                           "..\\up.txt", "C:/Windows/win.ini", "//server/share/x"}) {
    EXPECT_FALSE(tv::unsafe_name_reason(name).empty()) << name;
    EXPECT_LT(tv::open_file_below(target.path(), name), 0) << name;
    EXPECT_FALSE(tv::make_folders_below(target.path(), std::string(name) + "/sub")) << name;
  }
  EXPECT_TRUE(tv::folder_names(target.path()).empty());
  const int fd = tv::open_file_below(target.path(), "lib/console/config.php");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(tv::write_all_and_close(fd, "<?php", 5));
  EXPECT_EQ(target.read("lib/console/config.php"), "<?php");
}

}  // namespace
