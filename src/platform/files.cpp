#include "platform/files.h"

#include <cctype>

namespace tv {

std::string windows_name_reason(const std::string& component) {
  if (component.empty()) return "empty name";
  for (unsigned char c : component) {
    if (c < 32) return "control character in name";
    if (std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return std::string("\"") + static_cast<char>(c) + "\" in name";
  }
  const char last = component.back();
  if (last == '.' || last == ' ') return "name ends in a dot or space";
  // The device names stay devices with any extension ("con.txt") and any case; Windows also
  // drops spaces before the dot ("nul .txt").
  std::string stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : devices)
    if (stem == d) return "reserved device name";
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
      stem[3] >= '0' && stem[3] <= '9')
    return "reserved device name";
  return {};
}

}  // namespace tv
