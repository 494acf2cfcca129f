/*
 * Walks down folders on Windows, where these calls take full names, so path_ grows by one
 * component at each enter. What ties a name to the folder that was checked is the held handle: it
 * is opened without delete sharing, which keeps that folder from being renamed or replaced. Links
 * are opened as themselves and then refused by is_plain. Each object owns one handle and closes it
 * when destroyed, and an invalid object refuses further work.
 */
#include <windows.h>

#include <cerrno>

#include "platform/open_folder.h"
#include "platform/windows_access.h"
#include "platform/windows_support.h"

namespace tv {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Folders on the walk are held without delete sharing: while we hold one, nobody can rename
// it away or put a junction in its place.
HANDLE open_folder_handle(const std::wstring& path, bool no_follow) {
  // Backup semantics are needed to open a folder at all. With no_follow a link is opened itself,
  // so that is_plain can see it; without it the handle is on the link's target.
  return ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// True for a disk file or folder of the wanted kind that is no link. When the handle cannot be
// queried the answer is false, so doubt ends in refusal.
bool is_plain(HANDLE h, bool folder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) || ::GetFileType(h) != FILE_TYPE_DISK) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  return ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

}  // namespace

OpenFolder::~OpenFolder() {
  if (valid()) ::CloseHandle(as_handle(handle_));
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  // Leaves one owner, so the handle is closed once.
  other.handle_ = invalid;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  // Moving an object onto itself would close the handle it is about to keep.
  if (this != &other) {
    if (valid()) ::CloseHandle(as_handle(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = invalid;
  }
  return *this;
}

OpenFolder OpenFolder::open(const std::string& path) {
  OpenFolder f;
  // An empty path must become ".", because names are added as path_ + "\" + name: ".\x" is in the
  // current folder, while "\x" would be at the root of the drive.
  f.path_ = path.empty() ? "." : path;
  while (f.path_.size() > 3 && (f.path_.back() == '/' || f.path_.back() == '\\')) f.path_.pop_back();
  HANDLE h = open_folder_handle(wide_path(f.path_), false);
  if (h == INVALID_HANDLE_VALUE) return f;
  if (!is_plain(h, true)) {
    BY_HANDLE_FILE_INFORMATION info{};
    // The chosen folder itself may be reached through a link; it only has to be a folder.
    if (!::GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::CloseHandle(h);
      return f;
    }
  }
  // INVALID_HANDLE_VALUE is -1 as an integer, the same as invalid, so valid() works as it does on
  // POSIX.
  f.handle_ = reinterpret_cast<std::intptr_t>(h);
  return f;
}

OpenFolder OpenFolder::enter(const std::string& name, bool create) const {
  OpenFolder f;
  if (!valid()) return f;
  // Looked up from the start of the path again. This object's handle keeps its own folder in place
  // meanwhile, so it must stay open during the step.
  f.path_ = path_ + "\\" + name;
  const std::wstring w = wide_path(f.path_);
  // An existing name is fine at this point; whether it is a real folder is settled on the handle
  // below.
  if (create && !::CreateDirectoryW(w.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    errno = errno_from_last_error();
    return f;
  }
  HANDLE h = open_folder_handle(w, true);
  if (h == INVALID_HANDLE_VALUE) return f;
  if (!is_plain(h, true)) {
    ::CloseHandle(h);
    // Covers a file as well as a link or junction under that name.
    errno = ENOTDIR;
    return f;
  }
  f.handle_ = reinterpret_cast<std::intptr_t>(h);
  return f;
}

int OpenFolder::open_file(const std::string& name) const {
  if (!valid()) return -1;
  HANDLE h = ::CreateFileW(wide_path(path_ + "\\" + name).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  // The order matters: the kind is checked first, so a link or a folder is closed again with
  // nothing cut. SetEndOfFile then empties the file, as the position of a new handle is 0.
  if (!is_plain(h, false) || !::SetEndOfFile(h)) {
    ::CloseHandle(h);
    return -1;
  }
  return descriptor_from_handle(h, 0);
}

int OpenFolder::create_private_file(const std::string& name) const {
  if (!valid()) return -1;
  PrivateAccess access;
  // CREATE_NEW fails on any existing name, links included, so the new handle needs no is_plain
  // check. The access list is given at creation, so the file never exists without it.
  HANDLE h = ::CreateFileW(wide_path(path_ + "\\" + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           access.attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = errno_from_last_error();
    return -1;
  }
  return descriptor_from_handle(h, 0);
}

std::optional<int> OpenFolder::file_mode(const std::string& name) const {
  if (!valid()) return std::nullopt;
  const DWORD a = ::GetFileAttributesW(wide_path(path_ + "\\" + name).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  // The attributes are those of the name itself, so a link shows as a link and gives -1.
  if (a & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return -1;
  // Windows keeps no permission bits; read-only is the one that carries over.
  return (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

// Permission bits have no place in a Windows file; what they protect comes from the folder's
// access list.
bool OpenFolder::set_mode(int, int) { return true; }

bool OpenFolder::remove_file(const std::string& name) const {
  // A read-only file is not deleted here: the call fails and the flag stays. For a symbolic link
  // to a file, the link goes and its target stays.
  return valid() && ::DeleteFileW(wide_path(path_ + "\\" + name).c_str());
}

bool OpenFolder::rename(const std::string& from, const std::string& to) const {
  // Both names get the same folder in front, so the move stays on one volume and needs no copy.
  return valid() && ::MoveFileExW(wide_path(path_ + "\\" + from).c_str(), wide_path(path_ + "\\" + to).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

}  // namespace tv
