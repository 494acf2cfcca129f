// Where the programs keep their files: the state folder from the environment, and the private
// per-run program folder below it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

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

TEST(ProgramFolder, PrivateNewAndOnePerRun) {
    tvtest::TempDir dir;
    // Missing folders on the way are made private too.
    const std::string state = dir.file("state/tarvolo/");
    std::string error;
    const std::string a = tv::make_program_folder(state, error);
    ASSERT_FALSE(a.empty()) << error;
    const std::string b = tv::make_program_folder(state, error);
    ASSERT_FALSE(b.empty()) << error;
    EXPECT_NE(a, b);
    for (const std::string& folder : {a, b}) {
        EXPECT_EQ(folder.rfind(state, 0), 0u) << folder;
        EXPECT_EQ(folder.back(), '/');
        EXPECT_EQ(folder.find('/', state.size()), folder.size() - 1) << "one level below: " << folder;
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    }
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
    tvtest::TempDir file_dir;
    file_dir.write("tarvolo", "a file");
    EXPECT_EQ(tv::make_program_folder(file_dir.file("tarvolo/"), error), "");
}

}  // namespace
