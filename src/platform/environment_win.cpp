#include <windows.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/windows_support.h"

namespace tv {

std::optional<std::string> environment_variable(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, but empty
    }
    if (n < value.size()) {
      value.resize(n);
      return from_wide(value);
    }
    value.resize(n);  // n counts the terminating null when the buffer was too small
  }
}

bool set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  // The C runtime keeps its own copy for getenv; _wputenv_s updates that copy and the
  // process's environment. An empty value removes the variable there, so an empty value is
  // set on the process afterwards.
  const std::wstring wide_name = to_wide(name);
  if (::_wputenv_s(wide_name.c_str(), value ? to_wide(*value).c_str() : L"") != 0) return false;
  if (value && value->empty()) return ::SetEnvironmentVariableW(wide_name.c_str(), L"") != 0;
  return true;
}

}  // namespace tv
