#pragma once
// A folder held open while names below it are written: each step down enters one real folder
// (a link, a junction or anything not a folder is refused) and files inside are opened without
// following links, so outside input can never steer a write out of the folder we chose.
#include <cstdint>
#include <optional>
#include <string>

namespace tv {

class OpenFolder {
 public:
  OpenFolder() = default;
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // The folder a caller chose ("" is the current folder). Links on its own path are followed:
  // the user named it.
  static OpenFolder open(const std::string& path);
  bool valid() const { return handle_ != invalid; }

  // The folder `name` (one component) inside, made first when missing and `create` is set.
  OpenFolder enter(const std::string& name, bool create) const;

  // Opens the regular file `name` for writing, created when missing (mode 0644 when new) and
  // emptied; the set-user, set-group and sticky bits are dropped. -1 when it is a link or not
  // a regular file.
  int open_file(const std::string& name) const;
  // Creates the file `name`, which must not exist, readable by this user alone; -1 with errno.
  int create_private_file(const std::string& name) const;
  // Permission bits of the regular file `name` (never following a link); nothing when it is
  // missing, and -1 when something other than a regular file is there.
  std::optional<int> file_mode(const std::string& name) const;
  static bool set_mode(int fd, int mode);
  bool remove_file(const std::string& name) const;
  // Moves `from` over `to`, both inside this folder, replacing `to` in one step.
  bool rename(const std::string& from, const std::string& to) const;

 private:
  static constexpr std::intptr_t invalid = -1;
  std::intptr_t handle_ = invalid;
  std::string path_;  // where the handle's folder is, for systems whose calls take names
};

}  // namespace tv
