// The per-run program folder below the state folder, on every system (paths_posix_test.cpp and
// paths_win_test.cpp test the state folder's place and what "private" means on each).
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

TEST(ProgramFolder, NewAndOnePerRun) {
    tvtest::TempDir dir;
    // Missing folders on the way are made too.
    const std::string state = dir.file("state/tarvolo/");
    std::string error;
    const std::string a = tv::make_program_folder(state, error);
    ASSERT_FALSE(a.empty()) << error;
    const std::string b = tv::make_program_folder(state, error);
    ASSERT_FALSE(b.empty()) << error;
    EXPECT_NE(a, b);
    for (const std::string& folder : {a, b}) {
        EXPECT_EQ(folder.rfind(state, 0), 0u) << folder;
        EXPECT_EQ(folder.back(), state.back()) << "ends in the state folder's separator: " << folder;
        std::size_t separators = 0;
        for (std::size_t i = state.size(); i < folder.size(); ++i) separators += is_separator(folder[i]);
        EXPECT_EQ(separators, 1u) << "one level below: " << folder;
        EXPECT_EQ(folder.compare(state.size(), 4, "run-"), 0) << folder;
    }
}

TEST(ProgramFolder, StateFolderThatIsAFileIsRefused) {
    tvtest::TempDir dir;
    dir.write("tarvolo", "a file");
    std::string error;
    EXPECT_EQ(tv::make_program_folder(dir.file("tarvolo/"), error), "");
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(tv::make_program_folder("", error), "");
    EXPECT_FALSE(error.empty());
}

TEST(ProgramFolder, ProgramFolderIsUpToTheLastSeparator) {
    EXPECT_EQ(tv::program_folder("/opt/tarvolo/tarvolo-driver"), "/opt/tarvolo/");
    EXPECT_EQ(tv::program_folder("C:\\Program Files\\Tarvolo\\tarvolo-driver.exe"), "C:\\Program Files\\Tarvolo\\");
    EXPECT_EQ(tv::program_folder("C:/mixed\\tarvolo-driver.exe"), "C:/mixed\\");
    EXPECT_EQ(tv::program_folder("tarvolo-driver"), "./");
}

// Where the log goes (beside the program folder) as the user sees it: no "..", whichever
// separators the folder was written with.
TEST(ProgramFolder, ParentFolderIsTheFolderAbove) {
    const struct {
        const char* folder;
        const char* parent;
    } cases[] = {
        {"/home/ann/.local/state/tarvolo/run-x/", "/home/ann/.local/state/tarvolo/"},
        {"/home/ann/run-x", "/home/ann/"},
        {"C:\\Users\\Ann\\tarvolo\\run-x\\", "C:\\Users\\Ann\\tarvolo\\"},
        {"C:/mixed\\run-x/", "C:/mixed\\"},
        {"/run-x/", "/"},
        {"C:\\run-x\\", "C:\\"},
        // Nothing above that the text names: the way up stays spelled out.
        {"/", "/../"},
        {"C:\\", "C:\\../"},
        {"run-x/", "run-x/../"},
        {"run-x", "run-x/../"},
    };
    for (const auto& c : cases) EXPECT_EQ(tv::parent_folder(c.folder), c.parent) << c.folder;
}

}  // namespace
