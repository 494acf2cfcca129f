// Windows: the profile folder, "%LOCALAPPDATA%\tarvolo\" and private run folders below it.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/windows_support.h"

namespace tv {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "C:\..." or "\\server\share\...": a usable base folder; "C:relative" and "relative" are not.
bool is_absolute(const std::string& path) {
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      is_separator(path[2]))
    return true;
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]);
}

// How much of `path` names the volume: "C:\" (3), "\\server\share\" (up to the share's end), or 0.
std::size_t root_length(const std::string& path) {
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t pos = 2;
    for (int part = 0; part < 2 && pos < path.size(); ++part) {
      while (pos < path.size() && !is_separator(path[pos])) ++pos;
      if (pos < path.size()) ++pos;
    }
    return pos;
  }
  return 0;
}

std::string with_separator(std::string path) {
  if (!path.empty() && !is_separator(path.back())) path += '\\';
  return path;
}

std::string known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
    out = from_wide(path);
  ::CoTaskMemFree(path);
  return out;
}

std::string reason() { return std::strerror(errno); }

}  // namespace

std::string home_folder() {
  if (auto profile = environment_variable("USERPROFILE"); profile && !profile->empty()) return *profile;
  return known_folder(FOLDERID_Profile);
}

std::string state_folder() {
  // Like $XDG_STATE_HOME on POSIX: the variable counts when it names an absolute folder.
  std::string base;
  if (auto local = environment_variable("LOCALAPPDATA"); local && is_absolute(*local)) base = *local;
  if (base.empty()) base = known_folder(FOLDERID_LocalAppData);
  if (base.empty()) return {};
  return with_separator(base) + "tarvolo\\";
}

std::string make_program_folder(const std::string& state_folder, std::string& error) {
  if (state_folder.empty()) {
    error = "no folder for local application data";
    return {};
  }
  std::string trimmed = state_folder;
  const std::size_t root = root_length(trimmed);
  while (trimmed.size() > root && trimmed.size() > 1 && is_separator(trimmed.back())) trimmed.pop_back();
  // Every missing folder on the way is made for this user alone; folders that are there are
  // passed through (the user chose where the profile lives).
  for (std::size_t i = root + 1; i <= trimmed.size(); ++i) {
    if (i < trimmed.size() && !is_separator(trimmed[i])) continue;
    const std::string prefix = trimmed.substr(0, i);
    if (path_kind(prefix) != PathKind::missing) continue;
    if (!make_private_folder(prefix) && errno != EEXIST) {
      error = prefix + ": " + reason();
      return {};
    }
  }
  // The state folder itself must be a real folder: a junction or symbolic link there could
  // send the run's files anywhere.
  switch (path_kind(trimmed)) {
    case PathKind::folder: break;
    case PathKind::link: error = trimmed + ": a link or junction, not a folder"; return {};
    case PathKind::missing: error = trimmed + ": " + reason(); return {};
    default: error = trimmed + ": not a folder"; return {};
  }
  // A new private folder of a name no other run has, in the caller's separator style.
  const std::string run = make_unique_folder(state_folder, "run-");
  if (run.empty()) {
    error = with_separator(state_folder) + "run-*: " + reason();
    return {};
  }
  return run + (state_folder.back() == '/' ? '/' : '\\');
}

std::string display_path(const std::string& path) {
  std::string shown = path;
  for (char& c : shown)
    if (c == '/') c = '\\';
  return shown;
}

}  // namespace tv
