#include <windows.h>
#include <shellapi.h>

#include "platform/shell_open.h"
#include "platform/shell_open_rules.h"
#include "platform/windows_support.h"

namespace tv {

bool DesktopShellOpen::open(const std::string& target) {
  if (!shell_open_target_allowed(target)) return false;
  // The shell's "open" verb; it returns once the handler has been started, and nothing is left
  // to reap. A web address stays as it is; a path gets Windows separators.
  const bool address = target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
  const std::wstring wide = address ? to_wide(target) : wide_path(target);
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Values above 32 mean success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace tv
