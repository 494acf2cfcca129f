// Plug-in libraries on Windows: loaded for good by path, and "loaded now" asked without
// loading or holding anything.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dynamic_library.h"
#include "platform/windows_support.h"

namespace tv {
namespace {

std::string system_folder() {
    wchar_t buffer[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
    return from_wide(std::wstring(buffer, n));
}

TEST(DynamicLibrary, LoadsByFullPathAndTellsWhatIsLoaded) {
    // A system library this test program has not loaded (yet).
    std::string name;
    for (const char* candidate : {"mscms.dll", "wtsapi32.dll", "dwmapi.dll", "winmm.dll", "version.dll"}) {
        const std::string path = system_folder() + "\\" + candidate;
        if (::GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES && !dynamic_library_loaded(path)) {
            name = candidate;
            break;
        }
    }
    if (name.empty()) GTEST_SKIP() << "every candidate library is loaded already";
    const std::string library = system_folder() + "\\" + name;
    EXPECT_FALSE(dynamic_library_loaded(library)) << "asking did not load it";
    EXPECT_TRUE(load_dynamic_library(library));
    EXPECT_TRUE(dynamic_library_loaded(library));
    EXPECT_TRUE(load_dynamic_library(library)) << "loaded already";
    // "/" separates as well as "\".
    EXPECT_TRUE(dynamic_library_loaded(system_folder() + "/" + name));
}

TEST(DynamicLibrary, MissingOrNotALibrary) {
    const std::string folder = system_folder();
    EXPECT_FALSE(load_dynamic_library(folder + "\\tarvolo-no-such-library.dll"));
    EXPECT_FALSE(dynamic_library_loaded(folder + "\\tarvolo-no-such-library.dll"));
    EXPECT_FALSE(load_dynamic_library(folder));
}

}  // namespace
}  // namespace tv
