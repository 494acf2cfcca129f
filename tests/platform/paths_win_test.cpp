// Where the programs keep their files on Windows: the profile, "%LOCALAPPDATA%\tarvolo\", folders
// for this user alone, and no state folder through a junction or symbolic link.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/windows_support.h"
#include "support/file_access.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using tvtest::ScopedEnv;

TEST(StateFolder, LocalAppDataElseTheKnownFolder) {
    struct Case {
        std::string local;
        std::string expected;
    };
    // A backslash is added only where the value does not end in one, and separators already there
    // stay as written: "D:/profiles/ann" becomes "D:/profiles/ann\tarvolo\".
    const Case cases[] = {
        {"C:\\Users\\ann\\AppData\\Local", "C:\\Users\\ann\\AppData\\Local\\tarvolo\\"},
        {"C:\\Users\\ann\\AppData\\Local\\", "C:\\Users\\ann\\AppData\\Local\\tarvolo\\"},
        {"D:/profiles/ann", "D:/profiles/ann\\tarvolo\\"},
        {"\\\\server\\profiles\\ann", "\\\\server\\profiles\\ann\\tarvolo\\"},
    };
    for (const Case& c : cases) {
        ScopedEnv local("LOCALAPPDATA", c.local);
        EXPECT_EQ(tv::state_folder(), c.expected) << c.local;
    }
    // Unset, empty, relative or only a drive: the system's folder for local application data.
    std::optional<std::string> known;
    // "C:local" names a drive but no root, so it depends on that drive's current folder and is as
    // unusable as a relative path. The first round stores its result in known, and the later
    // rounds must give the same folder.
    for (std::optional<std::string> unusable : {std::optional<std::string>(), std::optional<std::string>(""),
                                               std::optional<std::string>("relative\\local"),
                                               std::optional<std::string>("C:local")}) {
        ScopedEnv local("LOCALAPPDATA", unusable);
        const std::string state = tv::state_folder();
        // "X:\" takes 3 characters and "\tarvolo\" takes 9, so a real folder in between makes more
        // than 12. The check also keeps size() - 9 below from wrapping around on a short result.
        ASSERT_GT(state.size(), 12u) << unusable.value_or("(unset)");
        EXPECT_EQ(state.substr(1, 2), ":\\") << state;
        EXPECT_EQ(state.substr(state.size() - 9), "\\tarvolo\\") << state;
        if (known) {
            EXPECT_EQ(state, *known);
        }
        known = state;
    }
}

TEST(HomeFolder, UserProfileElseTheKnownFolder) {
    {
        // The two bytes C3 A9 are one letter in UTF-8. The inner block ends this override before
        // the next one removes the variable.
        ScopedEnv profile("USERPROFILE", "C:\\Users\\Jos\xC3\xA9");
        EXPECT_EQ(tv::home_folder(), "C:\\Users\\Jos\xC3\xA9") << "read as wide characters, kept in UTF-8";
    }
    ScopedEnv profile("USERPROFILE", std::nullopt);
    const std::string home = tv::home_folder();
    ASSERT_GT(home.size(), 3u);
    EXPECT_EQ(home.substr(1, 2), ":\\") << home;
}

TEST(ProgramFolder, EveryFolderMadeIsForThisUserAlone) {
    tvtest::TempDir dir;
    if (!tvtest::private_to_user(dir.path()).has_value())
        GTEST_SKIP() << "this system does not keep the access list a folder is made with";
    // Neither "state" nor "tarvolo" exists yet, so the one call has to make three folders, and
    // each of them is checked below.
    const std::string state = dir.path() + "\\state\\tarvolo\\";
    std::string error;
    const std::string run = tv::make_program_folder(state, error);
    ASSERT_FALSE(run.empty()) << error;
    EXPECT_EQ(run.back(), '\\');
    for (const std::string& folder : {run, dir.path() + "\\state\\tarvolo", dir.path() + "\\state"}) {
        const std::optional<bool> alone = tvtest::private_to_user(folder);
        ASSERT_TRUE(alone.has_value()) << "cannot read the access list of " << folder;
        EXPECT_TRUE(*alone) << folder;
    }
}

// A junction (a mount point reparse point) at `link` to the folder `target`.
bool make_junction(const std::string& link, const std::string& target) {
    // A mount point is set on a folder that already exists and is empty, so the link starts out as
    // a plain folder.
    if (!::CreateDirectoryW(tv::wide_path(link).c_str(), nullptr)) return false;
    // Backup semantics are required to open a folder at all. The reparse flag opens the folder
    // itself instead of following what it points to.
    HANDLE h = ::CreateFileW(tv::wide_path(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + tv::wide_path(target);
    // Lengths count bytes, not characters, and leave out the terminator. A substitute name of 20
    // characters gives name_bytes 40, a buffer of 8 + 8 + 40 + 4 = 60 bytes, a data length of 52
    // and a print name offset of 42.
    const USHORT name_bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER for a mount point: tag, lengths, then the substitute and print names.
    std::vector<BYTE> buffer(8 + 8 + name_bytes + 2 + 2, 0);
    auto put16 = [&buffer](std::size_t at, USHORT v) { std::memcpy(buffer.data() + at, &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The length covers what follows the 8-byte header of tag, length and reserved field.
    put16(4, static_cast<USHORT>(buffer.size() - 8));  // ReparseDataLength
    put16(8, 0);                                       // SubstituteNameOffset
    put16(10, name_bytes);                             // SubstituteNameLength
    // The print name is empty but still has its place, just past the substitute name's 2-byte
    // terminator. Both terminators come from the zero-filled buffer.
    put16(12, static_cast<USHORT>(name_bytes + 2));    // PrintNameOffset
    put16(14, 0);                                      // PrintNameLength
    std::memcpy(buffer.data() + 16, substitute.data(), name_bytes);
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    ::CloseHandle(h);
    return ok;
}

// Either kind of link may be impossible to make on a given system, so each is tried on its own and
// the test is skipped only when neither worked.
TEST(ProgramFolder, StateFolderThatIsAJunctionOrLinkIsRefused) {
    tvtest::TempDir dir;
    tvtest::TempDir elsewhere;
    bool tried = false;
    // path_kind has to report a link first; otherwise the refusal expected below would not be
    // about links.
    if (make_junction(dir.path() + "\\junction", elsewhere.path()) &&
        tv::path_kind(dir.path() + "\\junction") == tv::PathKind::link) {
        tried = true;
        std::string error;
        EXPECT_EQ(tv::make_program_folder(dir.path() + "\\junction\\", error), "");
        EXPECT_NE(error.find("junction"), std::string::npos) << error;
        // The refusal has to come before any folder is made: a run folder created first would show
        // up in the target.
        EXPECT_TRUE(tv::folder_names(elsewhere.path()).empty()) << "nothing made through it";
    }
    const std::string link = dir.path() + "\\symlink";
    // The unprivileged flag lets an ordinary user make the link where developer mode is on. The
    // directory flag is needed because the target is a folder.
    if (::CreateSymbolicLinkW(tv::wide_path(link).c_str(), tv::wide_path(elsewhere.path()).c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        tv::path_kind(link) == tv::PathKind::link) {
        tried = true;
        std::string error;
        EXPECT_EQ(tv::make_program_folder(link + "\\", error), "");
        EXPECT_TRUE(tv::folder_names(elsewhere.path()).empty()) << "nothing made through it";
    }
    if (!tried) GTEST_SKIP() << "this system made neither a junction nor a symbolic link to a folder";
}

}  // namespace
