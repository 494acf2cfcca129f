// A program started without a shell gets its arguments exactly as given, whatever a shell or a
// Windows command line would make of them, and its exit status comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for one test, removed with its contents at the end. The path is empty when
// the folder could not be made, and then nothing is removed.
struct Scratch {
    std::string path = tv::make_unique_folder(tv::temp_folder(), "tarvolo-process-");
    ~Scratch() {
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // program inside a destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(fs::u8path(path), ec);
    }
};

std::string read_all(const std::string& path) {
    // Binary mode keeps Windows from changing line ends or stopping at a control character, so the
    // bytes compare exactly.
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a Windows command line has to quote or escape, and what a shell would expand.
const std::vector<std::string> awkward_arguments = {
    "plain",      "",           "two words",  "tab\there",     "a\"b",          "\"",
    "\"quoted\"", "a\\b",       "a\\\"b",     "a\\\\\"b",      "ends in one\\", "ends in two\\\\",
    "C:\\dir\\",  "\\\\server\\share",        "$HOME",         "%PATH%",        "a;b|c&d>e",
    "'single'",   " lead and trail ",
};

TEST(RunProgram, HandsOverEveryArgumentAsGivenAndReturnsTheExitStatus) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string out = scratch.path + "/arguments";
    std::string expected;
    // Matches argv_echo, which ends each argument with a NUL byte. An empty argument thus still
    // shows as a lone NUL, and a lost or split one changes the text.
    for (const std::string& a : awkward_arguments) expected += a + '\0';
    // Two codes, so that a fixed return value cannot pass.
    for (const char* code : {"0", "7"}) {
        std::vector<std::string> argv = {ARGV_ECHO, out, code};
        argv.insert(argv.end(), awkward_arguments.begin(), awkward_arguments.end());
        std::string error;
        EXPECT_EQ(tv::run_program(argv, error), std::stoi(code)) << error;
        EXPECT_EQ(read_all(out), expected) << "exit code " << code;
        // Without this, a second run that wrote nothing would pass on the first run's file.
        tv::remove_file(out);
    }
}

// -1 stands for "not started", both for an unknown program and for an empty argument list.
TEST(RunProgram, AProgramNotFoundIsAnErrorThatNamesIt) {
    std::string error;
    EXPECT_EQ(tv::run_program({"tarvolo-no-such-program", "x"}, error), -1);
    EXPECT_NE(error.find("tarvolo-no-such-program"), std::string::npos) << error;
    EXPECT_EQ(tv::run_program({}, error), -1);
}

TEST(WindowsCommandLine, QuotesAndEscapesOnlyWhatTheSplitWouldChange) {
    const struct {
        std::vector<std::string> argv;
        std::string line;
    } cases[] = {
        {{"msgfmt", "-o", "out.mo"}, "msgfmt -o out.mo"},
        {{"C:\\Program Files\\x.exe", "a"}, "\"C:\\Program Files\\x.exe\" a"},
        // Backslashes in the program name are never escapes, even at its end.
        {{"C:\\dir with space\\"}, "\"C:\\dir with space\\\""},
        {{"p", ""}, "p \"\""},
        {{"p", "a b", "c"}, "p \"a b\" c"},
        {{"p", "a\tb"}, "p \"a\tb\""},
        {{"p", "a\"b"}, "p \"a\\\"b\""},
        {{"p", "a\\b", "C:\\dir\\"}, "p a\\b C:\\dir\\"},
        {{"p", "a\\\"b"}, "p \"a\\\\\\\"b\""},
        {{"p", "a b\\"}, "p \"a b\\\\\""},
        {{"p", "a b\\\\"}, "p \"a b\\\\\\\\\""},
        {{"p", "a\\\\b c"}, "p \"a\\\\b c\""},
        {{"p", "\""}, "p \"\\\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(tv::windows_command_line(c.argv), c.line) << c.line;
}

TEST(WindowsCommandLine, NoneWithoutAProgramNameThatCanExist) {
    EXPECT_EQ(tv::windows_command_line({}), "");
    EXPECT_EQ(tv::windows_command_line({""}), "");
    // A Windows file name cannot contain a quote, and the program name has no way to escape one,
    // so there is no line to build.
    EXPECT_EQ(tv::windows_command_line({"a\"b.exe", "x"}), "");
}

}  // namespace
