/*
 * Carries out the same file operations with Win32 calls, turning each UTF-8 path wide just before
 * use. Most failures pass through fail(), which moves the Win32 error into errno so that callers
 * can treat both systems alike. Files are opened as handles, checked through the handle and only
 * then turned into C runtime descriptors. The functions for unique names build on
 * make_private_folder and open_for_writing, and read errno to decide whether to try another name.
 */
#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <cerrno>
#include <ctime>

#include "platform/files.h"
#include "platform/windows_access.h"
#include "platform/windows_support.h"

namespace tv {

namespace {

// Must run straight after the failed call, because another Win32 call may overwrite the last
// error. It returns false so that a caller can report and return in one expression.
bool fail() {
  errno = errno_from_last_error();
  return false;
}

DWORD attributes(const std::string& path) { return ::GetFileAttributesW(wide_path(path).c_str()); }

std::string random_letters(size_t count) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[32];
  // More than 32 letters are never returned, whatever the caller asks for.
  if (count > sizeof bytes) count = sizeof bytes;
  ::BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  std::string out;
  // Each byte picks one of 36 characters: 40 leaves 4, which is "e". Without capitals, names do
  // not differ by case alone, which Windows file systems normally ignore.
  for (size_t i = 0; i < count; ++i) out += letters[bytes[i] % 36];
  return out;
}

std::string with_separator(std::string folder) {
  // An empty folder stays empty, so a name added to it is relative to the current folder and not
  // to the root of the drive.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace

PathKind path_kind(const std::string& path) {
  // Trailing separators go, but never below three characters: "C:/" must keep its own, since "C:"
  // means the current folder of that drive.
  std::string p = path;
  while (p.size() > 3 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  const DWORD a = attributes(p);
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  // Tested before the folder flag, because a junction carries both and would otherwise pass for a
  // folder.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::link;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::folder;
  if (a & FILE_ATTRIBUTE_DEVICE) return PathKind::other;
  return PathKind::file;
}

PathKind followed_path_kind(const std::string& path) {
  // The open follows links because it does not ask for the reparse point itself. Without
  // FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all.
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Any failed open counts as missing, whatever the error was.
  if (h == INVALID_HANDLE_VALUE) return PathKind::missing;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(h, &info) && ::GetFileType(h) == FILE_TYPE_DISK;
  ::CloseHandle(h);
  // Something that opens but is not on a disk, such as a console or a pipe, is neither file nor
  // folder.
  if (!known) return PathKind::other;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::folder : PathKind::file;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  if (followed_path_kind(path) != PathKind::file) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // The size comes in two halves: high 1 and low 5 make 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool make_folder(const std::string& path, int) {
  if (::CreateDirectoryW(wide_path(path).c_str(), nullptr)) return true;
  // Taken before anything else runs, since the lookup of the folder above sets the last error
  // anew.
  const bool path_not_found = ::GetLastError() == ERROR_PATH_NOT_FOUND;
  fail();
  // Windows says the path is not found when a file stands where the folder above should be;
  // "not a directory", as POSIX says, tells the user what is wrong.
  const size_t end = path.find_last_not_of("/\\");
  // The name's last character is found first, so trailing separators do not count. For "a/b/" end
  // is 2 and sep is 1, and the folder looked at is "a". A path with no separator before its last
  // name keeps the error it has.
  const size_t sep = end == std::string::npos ? end : path.find_last_of("/\\", end);
  if (path_not_found && sep != std::string::npos && sep > 0) {
    const DWORD above = ::GetFileAttributesW(wide_path(path.substr(0, sep)).c_str());
    if (above != INVALID_FILE_ATTRIBUTES && !(above & FILE_ATTRIBUTE_DIRECTORY)) errno = ENOTDIR;
  }
  return false;
}

bool make_private_folder(const std::string& path) {
  PrivateAccess access;
  return ::CreateDirectoryW(wide_path(path).c_str(), access.attributes()) ? true : fail();
}

bool remove_file(const std::string& path) {
  const std::wstring w = wide_path(path);
  if (::DeleteFileW(w.c_str())) return true;
  // A read-only file cannot be deleted until the flag is gone.
  const DWORD a = ::GetFileAttributesW(w.c_str());
  // Only a read-only file gets the second try; folders are left out, so their flags stay as they
  // are.
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_DIRECTORY) &&
      ::SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY) && ::DeleteFileW(w.c_str()))
    return true;
  return fail();
}

bool remove_folder(const std::string& path) {
  return ::RemoveDirectoryW(wide_path(path).c_str()) ? true : fail();
}

bool replace_file(const std::string& from, const std::string& to) {
  // Without the replace flag the move would fail when `to` exists. Write-through holds the return
  // until the move is on disk. Copying is not allowed, so a move to another volume fails.
  return ::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? true
             : fail();
}

std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  // The search needs a pattern, "folder\*"; for an empty path that is "*", the current folder.
  HANDLE h = ::FindFirstFileW((wide_path(with_separator(path)) + L"*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(from_wide(name));
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return names;
}

int open_for_writing(const std::string& path, WriteOpen how, bool private_file) {
  PrivateAccess access;
  // Append-only access makes every write land at the end in one step, which the C runtime's
  // seek-then-write append does not.
  const DWORD rights = how == WriteOpen::append_new ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE;
  // OPEN_ALWAYS leaves an existing file's content alone, so that the checks below run before
  // anything is emptied. CREATE_NEW fails when the name is taken, a link included.
  const DWORD disposition = how == WriteOpen::truncate ? OPEN_ALWAYS : CREATE_NEW;
  // While the file is open others may read, rename or delete it, but not open it for writing.
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), rights, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           private_file ? access.attributes() : nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail();
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // The handle is on the link itself if there is one, so its attributes show it. SetEndOfFile
  // comes last: the position is still 0, so it cuts everything, and only from a file that passed.
  if (!::GetFileInformationByHandle(h, &info) || ::GetFileType(h) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      (how == WriteOpen::truncate && !::SetEndOfFile(h))) {
    ::CloseHandle(h);
    errno = EINVAL;
    return -1;
  }
  return descriptor_from_handle(h, how == WriteOpen::append_new ? _O_APPEND : 0);
}

int open_for_reading(const std::string& path, bool no_follow) {
  // Folders fail here, as opening one would need FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail();
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // The flag alone does not refuse a link, it opens the link itself; this test turns it away, with
  // the errno that POSIX gives for O_NOFOLLOW.
  if (no_follow && (!::GetFileInformationByHandle(h, &info) ||
                    (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
    ::CloseHandle(h);
    errno = ELOOP;
    return -1;
  }
  return descriptor_from_handle(h, _O_RDONLY);
}

long long read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return -1;
  // ReadFile starts at the offset given here and not at the current position, so no seek is
  // needed. Offset 0x100000005 splits into low 5 and high 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // One read asks for at most 1 GiB, since the count must fit a DWORD. A larger request comes back
  // short and the caller has to go on from there.
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  // A read past the end is an error to Windows; 0 is what pread returns for it.
  if (!::ReadFile(h, buffer, want, &got, &at)) return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return got;
}

long long open_file_size(int fd) {
  LARGE_INTEGER size{};
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE || !::GetFileSizeEx(h, &size)) return -1;
  return size.QuadPart;
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  std::string m = mode;
  // "r" becomes "rbN" and "wb" becomes "wbN". Without "b" the runtime would translate line ends.
  if (m.find('b') == std::string::npos) m += 'b';
  m += 'N';  // not inherited by child processes
  return ::_wfopen(wide_path(path).c_str(), to_wide(m).c_str());
}

bool sync_file(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  // Flushing needs write access, so a descriptor opened for reading gives false.
  return h != INVALID_HANDLE_VALUE && ::FlushFileBuffers(h);
}

bool close_file(int fd) { return ::_close(fd) == 0; }

std::string temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
  // A result larger than the buffer is the size needed, with no path written; 0 is a failure. Both
  // take the fixed folder.
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp\\";
  return with_separator(from_wide(std::wstring(buffer, n)));
}

std::string make_unique_folder(const std::string& parent, const std::string& prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = with_separator(parent) + prefix + random_letters(10);
    if (make_private_folder(path)) return path;
    // Only a name already taken is worth another try. After 100 of them errno is still EEXIST.
    if (errno != EEXIST) return {};
  }
  return {};
}

int make_unique_file(const std::string& folder, const std::string& prefix, const std::string& suffix,
                     std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = with_separator(folder) + prefix + random_letters(10) + suffix;
    // create_new makes the check and the creation one step, so two processes cannot both get the
    // same name. On failure path holds the last name tried.
    const int fd = open_for_writing(path, WriteOpen::create_new, true);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

long process_id() { return static_cast<long>(::GetCurrentProcessId()); }

LocalTime local_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_s(&tm, &t);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string system_name_reason(const std::string& component) { return windows_name_reason(component); }

std::size_t absolute_root_length(const std::string& path) { return windows_root_length(path); }

}  // namespace tv
