#include "platform/paths.h"

namespace tv {

std::string program_folder(const std::string& driver_path) {
  const size_t sep = driver_path.find_last_of("/\\");
  if (sep == std::string::npos) return "./";
  return driver_path.substr(0, sep + 1);
}

std::string parent_folder(const std::string& folder) {
  const size_t end = folder.find_last_not_of("/\\");
  const size_t sep = end == std::string::npos ? std::string::npos : folder.find_last_of("/\\", end);
  if (sep == std::string::npos || folder[end] == ':') {
    // A root or a single relative name: the way up stays spelled out.
    const bool ends_in_separator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return folder + (ends_in_separator || folder.empty() ? "" : "/") + "../";
  }
  return folder.substr(0, sep + 1);
}

}  // namespace tv
