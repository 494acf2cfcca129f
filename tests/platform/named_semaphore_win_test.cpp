// The driver's side of the stub's semaphore on Windows: opened by name, released once, never
// created.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/named_semaphore.h"
#include "platform/windows_support.h"

namespace tv {
namespace {

std::string unique_name() { return "tarvolo_test_sem_" + std::to_string(::GetCurrentProcessId()); }

TEST(NamedSemaphore, ReleasesAnExistingSemaphoreOnce) {
    const std::string name = unique_name();
    HANDLE sem = ::CreateSemaphoreW(nullptr, 0, 1, to_wide(name).c_str());
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(::WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(release_semaphore(name));
    EXPECT_EQ(::WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "released";
    EXPECT_EQ(::WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "once";
    // Released twice before the stub looks: the count stays at the stub's maximum of 1.
    EXPECT_TRUE(release_semaphore(name));
    EXPECT_TRUE(release_semaphore(name));
    EXPECT_EQ(::WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(::WaitForSingleObject(sem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ::CloseHandle(sem);
}

TEST(NamedSemaphore, MissingSemaphoreIsIgnoredAndNotCreated) {
    const std::string name = unique_name() + "_missing";
    EXPECT_TRUE(release_semaphore(name));
    HANDLE sem = ::OpenSemaphoreW(SYNCHRONIZE, FALSE, to_wide(name).c_str());
    EXPECT_EQ(sem, nullptr);
    if (sem) ::CloseHandle(sem);
}

}  // namespace
}  // namespace tv
