/*
 * Walks down folders by descriptor: open takes the starting folder, enter steps into one name
 * below it, and the file functions act on names inside. Names are resolved against the held
 * descriptor, so renaming the folder meanwhile does not lead the calls elsewhere. Each object owns
 * its descriptor alone and closes it when destroyed; after a failure it is invalid, and the
 * functions on it fail without touching the disk.
 */
#include "platform/open_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tv {

OpenFolder::~OpenFolder() {
  if (valid()) ::close(static_cast<int>(handle_));
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  // Otherwise both destructors would close the same number, which may by then belong to another
  // file.
  other.handle_ = invalid;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (valid()) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = invalid;
  }
  return *this;
}

OpenFolder OpenFolder::open(const std::string& path) {
  OpenFolder f;
  // A failed open returns -1, the same value as invalid, so valid() needs no extra flag.
  f.handle_ = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  f.path_ = path;
  return f;
}

OpenFolder OpenFolder::enter(const std::string& name, bool create) const {
  OpenFolder f;
  if (!valid()) return f;
  const int dir = static_cast<int>(handle_);
  // An existing name is no error here; the openat below decides whether it is a real folder.
  if (create && ::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return f;
  // O_NOFOLLOW guards the last component only, which is why name must be a single one.
  f.handle_ = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  f.path_ = path_ + "/" + name;
  return f;
}

int OpenFolder::open_file(const std::string& name) const {
  if (!valid()) return -1;
  // O_NONBLOCK: a fifo planted under the name must not hang the open.
  const int fd = ::openat(static_cast<int>(handle_), name.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st;
  // Emptied only once it is known to be a regular file, hence no O_TRUNC in the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  ::fchmod(fd, st.st_mode & 0777);  // never keep set-user, set-group or sticky bits
  return fd;
}

int OpenFolder::create_private_file(const std::string& name) const {
  if (!valid()) return -1;
  return ::openat(static_cast<int>(handle_), name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::optional<int> OpenFolder::file_mode(const std::string& name) const {
  struct stat st;
  if (!valid() || ::fstatat(static_cast<int>(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  if (!S_ISREG(st.st_mode)) return -1;
  // Mode 0100755 gives 0755: the file type and the special bits are masked off.
  return static_cast<int>(st.st_mode & 0777);
}

bool OpenFolder::set_mode(int fd, int mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0; }

bool OpenFolder::remove_file(const std::string& name) const {
  return valid() && ::unlinkat(static_cast<int>(handle_), name.c_str(), 0) == 0;
}

bool OpenFolder::rename(const std::string& from, const std::string& to) const {
  const int dir = static_cast<int>(handle_);
  return valid() && ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

}  // namespace tv
