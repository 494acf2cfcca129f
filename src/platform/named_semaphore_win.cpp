#include <windows.h>

#include "platform/named_semaphore.h"
#include "platform/windows_support.h"

namespace tv {

bool release_semaphore(const std::string& name) {
  // Opened for releasing only, never created: only the stub creates it. A name without a
  // "Global\" or "Local\" prefix is in this session's namespace, where the stub made it.
  HANDLE sem = ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, to_wide(name).c_str());
  if (!sem) return true;
  // Fails (ERROR_TOO_MANY_POSTS) when released already: the stub's maximum count is 1.
  ::ReleaseSemaphore(sem, 1, nullptr);
  ::CloseHandle(sem);
  return true;
}

}  // namespace tv
