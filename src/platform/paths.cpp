#include "platform/paths.h"

namespace tv {

std::string program_folder(const std::string& driver_path) {
  const size_t sep = driver_path.find_last_of("/\\");
  if (sep == std::string::npos) return "./";
  return driver_path.substr(0, sep + 1);
}

}  // namespace tv
