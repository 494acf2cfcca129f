#pragma once
// The stub creates a named semaphore and waits for the driver's window to be up;
// the driver only opens it, releases it once and closes it again. A POSIX named
// semaphore ("/tarvolo_semaphore"), or on Windows a semaphore object of this session
// (OpenSemaphoreW, ReleaseSemaphore).
#include <string>

namespace tv {

inline constexpr const char* kStubSemaphoreName = "tarvolo_semaphore";

// Never creates the semaphore; a missing one is ignored. Always true.
bool release_semaphore(const std::string& name = kStubSemaphoreName);

}  // namespace tv
