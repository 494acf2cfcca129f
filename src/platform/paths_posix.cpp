#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tv {

namespace {

std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Makes every missing folder of `path` with mode 0700; the last one must end up a real folder
// that belongs to this user.
bool make_private_folders(const std::string& path, std::string& error) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  for (std::size_t i = 1; i <= trimmed.size(); ++i) {
    if (i < trimmed.size() && trimmed[i] != '/') continue;
    const std::string prefix = trimmed.substr(0, i);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      error = prefix + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (::lstat(trimmed.c_str(), &st) != 0) {
    error = trimmed + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    error = trimmed + ": not a folder of this user";
    return false;
  }
  return true;
}

}  // namespace

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string state_folder() {
  // A relative value is not a usable base folder (the XDG rules say to ignore it).
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
    return with_slash(xdg) + "tarvolo/";
  const std::string home = home_folder();
  if (home.empty()) return {};
  return with_slash(home) + ".local/state/tarvolo/";
}

std::string make_program_folder(const std::string& state_folder, std::string& error) {
  if (state_folder.empty()) {
    error = "no home folder";
    return {};
  }
  if (!make_private_folders(state_folder, error)) return {};
  // mkdtemp makes the folder new, with mode 0700, under a name nobody can guess in advance.
  std::string pattern = with_slash(state_folder) + "run-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error = pattern + ": " + std::strerror(errno);
    return {};
  }
  return pattern + "/";
}

std::string display_path(const std::string& path) { return path; }

}  // namespace tv
