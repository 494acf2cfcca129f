#pragma once
// What both systems' DesktopShellOpen refuse before starting anything. Only this folder's
// shell_open*.cpp include it.
#include <string>

namespace tv {

// False for an empty target, one that starts with "-" (it could be read as an option) and one
// that holds a line break.
bool shell_open_target_allowed(const std::string& target);

}  // namespace tv
