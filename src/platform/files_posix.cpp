/*
 * Carries out the file operations with POSIX calls, mostly one call to a function. Failure comes
 * back as false, -1 or an empty result, with the reason left in errno by the call itself.
 * Descriptors are marked close-on-exec, in the open where it takes flags and by fcntl afterwards
 * for streams and temporary files. Nothing is kept between calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/files.h"

namespace tv {

namespace {

PathKind kind_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return PathKind::file;
  if (S_ISDIR(st.st_mode)) return PathKind::folder;
  if (S_ISLNK(st.st_mode)) return PathKind::link;
  return PathKind::other;
}

// "a/b//" becomes "a/b"; the size test keeps "/" from becoming an empty path.
std::string without_trailing_slash(std::string path) {
  // "dir/" would make lstat look through a link at the end.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

PathKind path_kind(const std::string& path) {
  struct stat st;
  // Every lstat failure counts as missing, including a folder above that may not be searched.
  if (::lstat(without_trailing_slash(path).c_str(), &st) != 0) return PathKind::missing;
  return kind_of(st);
}

PathKind followed_path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return PathKind::missing;
  return kind_of(st);
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool make_folder(const std::string& path, int mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}
bool make_private_folder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }
bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }
bool remove_folder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }
bool replace_file(const std::string& from, const std::string& to) {
  // rename swaps the name in one step but only within one file system; across two it fails with
  // EXDEV.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  // The caller cannot tell an unreadable folder from an empty one.
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

int open_for_writing(const std::string& path, WriteOpen how, bool private_file) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  if (how == WriteOpen::truncate) flags |= O_TRUNC;
  // O_EXCL makes an existing name fail with EEXIST, even when it is a link that points nowhere.
  if (how == WriteOpen::create_new) flags |= O_EXCL;
  if (how == WriteOpen::append_new) flags |= O_EXCL | O_APPEND;
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, private_file ? 0600 : 0644);
  if (fd < 0) return -1;
  struct stat st;
  // The kind is checked on the open descriptor, not on the name, so it holds for the very file
  // that will be written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  // Only the open itself had to be non-blocking (a fifo planted under the name).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int open_for_reading(const std::string& path, bool no_follow) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0));
}

long long read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    // pread takes the offset as an argument, so threads share no position. A signal before any
    // data restarts the read; a short count or 0 at the end of the file goes to the caller as it
    // is.
    const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long open_file_size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f) ::fcntl(::fileno(f), F_SETFD, FD_CLOEXEC);
  return f;
}

bool sync_file(int fd) { return ::fsync(fd) == 0; }
bool close_file(int fd) { return ::close(fd) == 0; }

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR counts only when it is absolute: "/var/tmp" gives "/var/tmp/", while an unset, empty or
  // relative value gives "/tmp/".
  std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string make_unique_folder(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += prefix + "XXXXXX";
  // mkdtemp writes the random characters over the six X's in place, so pattern becomes the path to
  // return. The folder is made with mode 0700.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

int make_unique_file(const std::string& folder, const std::string& prefix, const std::string& suffix,
                     std::string& path) {
  path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += prefix + "XXXXXX" + suffix;
  // The suffix length tells mkstemps where the X's end: with ".part" it skips 5 characters. It
  // fills them in inside path, creates the file exclusively with mode 0600 and opens it for
  // reading and writing.
  const int fd = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

long process_id() { return static_cast<long>(::getpid()); }

LocalTime local_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string system_name_reason(const std::string&) { return {}; }

std::size_t absolute_root_length(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

}  // namespace tv
