/*
 * Loads whole files through open_stream and judges Windows paths and names as plain text. The two
 * text functions make no system call and keep no state, so they answer alike on every system. On
 * Windows absolute_root_length and system_name_reason hand their argument straight to them.
 */
#include "platform/files.h"

#include <cctype>
#include <string_view>

namespace tv {

bool read_whole_file(const std::string& path, std::string& out) {
  std::FILE* f = open_stream(path, "rb");
  if (!f) return false;
  // A failed open leaves out untouched. After this line its old content is gone, and a read error
  // returns false with the part read so far still in it.
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::size_t windows_root_length(const std::string& path) {
  auto sep = [&](size_t i) { return i < path.size() && (path[i] == '/' || path[i] == '\\'); };
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && sep(2))
    return 3;
  if (sep(0) && sep(1)) {  // //server/share/
    size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      // Server, then share; an empty one means there is no root. In "//srv/share/x" i stops at 5,
      // steps to 6, stops at 11, and the result is 12; "//srv/share" gives 11.
      const size_t start = i;
      while (i < path.size() && !sep(i)) ++i;
      if (i == start) return 0;
      if (part == 0) ++i;
    }
    return sep(i) ? i + 1 : i;
  }
  return 0;
}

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
  // The digit 0 counts too: "com0.log" is refused, while "COM10" has five characters and passes.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
      stem[3] >= '0' && stem[3] <= '9')
    return "reserved device name";
  return {};
}

}  // namespace tv
