// The shell's "open" on Windows refuses what the POSIX opener refuses, before starting
// anything. (What it opens is up to the user's file associations; no test starts a browser.)
#include <gtest/gtest.h>

#include "platform/shell_open.h"

namespace tv {
namespace {

TEST(DesktopShellOpenWindows, RefusesOptionsAndLineBreaks) {
    DesktopShellOpen opener;
    for (const char* refused : {"", "--help", "-x", "a\nb", "http://example.test/\r\n"})
        EXPECT_FALSE(opener.open(refused)) << refused;
}

}  // namespace
}  // namespace tv
