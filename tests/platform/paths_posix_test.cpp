// Where the programs keep their files on POSIX: the state folder from the XDG variables and the
// home folder, mode 0700 for every folder made, and no state folder through a symbolic link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using tvtest::ScopedEnv;

unsigned mode_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(StateFolder, XdgStateHomeElseTheHomesLocalState) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("/srv/state"), "/srv/state/tarvolo/"},
        {std::string("/srv/state/"), "/srv/state/tarvolo/"},
        // Unset, empty or relative: not a usable base folder.
        {std::nullopt, "/home/ann/.local/state/tarvolo/"},
        {std::string(""), "/home/ann/.local/state/tarvolo/"},
        {std::string("relative/state"), "/home/ann/.local/state/tarvolo/"},
    };
    ScopedEnv home("HOME", "/home/ann");
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
        EXPECT_EQ(tv::state_folder(), c.expected) << c.xdg.value_or("(unset)");
    }
}

TEST(ProgramFolder, EveryFolderMadeIsMode0700) {
    tvtest::TempDir dir;
    // Missing folders on the way are made private too.
    const std::string state = dir.file("state/tarvolo/");
    std::string error;
    const std::string run = tv::make_program_folder(state, error);
    ASSERT_FALSE(run.empty()) << error;
    EXPECT_EQ(mode_of(run), 0700u) << run;
    EXPECT_EQ(mode_of(dir.file("state/tarvolo")), 0700u);
    EXPECT_EQ(mode_of(dir.file("state")), 0700u);
}

TEST(ProgramFolder, StateFolderThatIsALinkIsRefused) {
    tvtest::TempDir dir;
    tvtest::TempDir elsewhere;
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), dir.file("tarvolo").c_str()), 0);
    std::string error;
    EXPECT_EQ(tv::make_program_folder(dir.file("tarvolo/"), error), "");
    EXPECT_FALSE(error.empty());
}

}  // namespace
