/*
 * Turns archive entry names into paths below the target by string work alone, without looking at
 * the disk. A name must pass refuse_reason first, since relative_entry_name does not check for
 * ".." or absolute names. Its result is then appended to what target_folder returns.
 */
#include "engine/model/entry_path.h"

#include <cctype>

namespace tv {

std::string refuse_reason(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name.find('\0') != std::string::npos) return "zero byte in name";
  if (name[0] == '/' || name[0] == '\\') return "absolute name";
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return "drive letter";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    // Only a whole component counts: "a/../b" is refused, "a..b/c" is not.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return "\"..\" component";
    start = end + 1;
  }
  return {};
}

std::string relative_entry_name(const std::string& entry_name, const std::string& package_folder) {
  std::string name = entry_name;
  size_t sep = name.find('/');
  if (sep == std::string::npos) sep = name.find('\\');
  if (sep != std::string::npos) {
    // "app/x.php" becomes "x.php" for an empty package folder and "new/x.php" for "new"; a name
    // without a separator keeps its text.
    if (package_folder.empty())
      name = name.substr(sep + 1);
    else
      name = package_folder + name.substr(sep);
  }
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::string target_folder(const std::string& local_dir) {
  std::string t = local_dir;
  for (char& c : t)
    if (c == '\\') c = '/';
  if (t.empty() || t.back() != '/') t += '/';
  return t;
}

}  // namespace tv
