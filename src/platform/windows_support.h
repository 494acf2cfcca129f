#pragma once
// UTF-8 inside, UTF-16 at every Win32 call, and Win32 results in POSIX terms. Only the Windows
// side of this folder includes it.
#include <string>

namespace tv {

std::wstring to_wide(const std::string& text);
std::string from_wide(const std::wstring& text);
// A path for the wide calls: "/" becomes "\".
std::wstring wide_path(const std::string& path);
// errno for the last Win32 error, so that callers report as on POSIX.
int errno_from_last_error();
// A Win32 file handle as a binary C runtime descriptor (flags: _O_RDONLY, _O_APPEND); -1, and
// the handle closed, when that fails.
int descriptor_from_handle(void* handle, int flags);

}  // namespace tv
