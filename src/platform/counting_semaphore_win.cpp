#include "platform/counting_semaphore.h"

#include <windows.h>

#include <algorithm>

namespace tv::semaphore_detail {

void wait_while(const std::atomic<std::ptrdiff_t>& value, std::ptrdiff_t seen, long long milliseconds) {
  // INFINITE itself is the largest DWORD; a long finite wait stops just short of it and the
  // caller waits again.
  const DWORD limit = milliseconds < 0
                          ? INFINITE
                          : static_cast<DWORD>(std::min<long long>(milliseconds, INFINITE - 1));
  WaitOnAddress(const_cast<std::atomic<std::ptrdiff_t>*>(&value), &seen, sizeof seen, limit);
}

void wake(const std::atomic<std::ptrdiff_t>& value, bool all) {
  void* address = const_cast<std::atomic<std::ptrdiff_t>*>(&value);
  if (all) {
    WakeByAddressAll(address);
  } else {
    WakeByAddressSingle(address);
  }
}

}  // namespace tv::semaphore_detail
