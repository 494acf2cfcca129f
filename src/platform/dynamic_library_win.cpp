#include <windows.h>

#include "platform/dynamic_library.h"
#include "platform/windows_support.h"

namespace tv {

bool load_dynamic_library(const std::string& path) {
  // The handle is dropped on purpose: plug-ins stay loaded until the process ends. With a
  // full path the library's own dependencies are looked for beside it and in the system
  // folders, never in the working folder; otherwise (or where those flags are unknown) the
  // default search applies.
  const std::wstring wide = wide_path(path);
  const bool full = (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') || wide.rfind(L"\\\\", 0) == 0;
  HMODULE module = nullptr;
  if (full)
    module = ::LoadLibraryExW(wide.c_str(), nullptr,
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module && (!full || ::GetLastError() == ERROR_INVALID_PARAMETER))
    module = ::LoadLibraryExW(wide.c_str(), nullptr, 0);
  return module != nullptr;
}

bool dynamic_library_loaded(const std::string& path) {
  // Looks only: no reference is taken, so nothing has to be given back.
  HMODULE module = nullptr;
  return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, wide_path(path).c_str(), &module) &&
         module != nullptr;
}

}  // namespace tv
