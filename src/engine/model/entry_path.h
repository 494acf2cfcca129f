#pragma once
// Archive entry names made into paths below the target folder.
#include <string>

namespace tv {

// Empty when the name is acceptable, else why it is refused: a name that is absolute,
// carries a drive letter or a ".." component would land outside the target.
std::string refuse_reason(const std::string& entry_name);

// The entry's path below the target: its first folder renamed to the package folder
// (dropped with the separator when that name is empty); backslashes become "/".
std::string relative_entry_name(const std::string& entry_name, const std::string& package_folder);

// The local folder as install_local uses it: "/" separators and a trailing "/".
std::string target_folder(const std::string& local_dir);

}  // namespace tv
