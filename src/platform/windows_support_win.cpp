/*
 * Converts text between UTF-8 and UTF-16 in two passes, one to measure and one to fill, and maps
 * Win32 errors and handles to their C runtime counterparts. Text that cannot be converted comes
 * back empty.
 */
#include "platform/windows_support.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

namespace tv {

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return {};
  // With an explicit length, n counts no terminator and embedded nulls are converted too: the two
  // bytes of "é" give n = 1.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string from_wide(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
  return out;
}

std::wstring wide_path(const std::string& path) {
  std::wstring w = to_wide(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

// Call it right after the failing call, as another Win32 call may replace the last error. Codes
// not listed become EIO.
int errno_from_last_error() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

// Takes ownership of the handle either way: on success closing the descriptor closes it too, so
// the caller must not close it.
int descriptor_from_handle(void* handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
    return -1;
  }
  ::_setmode(fd, _O_BINARY);
  return fd;
}

}  // namespace tv
