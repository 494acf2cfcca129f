/*
 * Runs release_semaphore against real POSIX semaphores: an existing one gains exactly one count,
 * and a missing one counts as success without being created. The names carry the process id to
 * keep parallel runs apart, and lack the leading "/" that the tests add for their own sem_open
 * calls.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include "platform/named_semaphore.h"

namespace tv {
namespace {

std::string unique_name() { return "tarvolo_test_sem_" + std::to_string(::getpid()); }

TEST(NamedSemaphore, ReleasesAnExistingSemaphoreOnce) {
    std::string name = unique_name();
    // Starts at 0, so a value of 1 afterwards means exactly one release.
    sem_t* sem = ::sem_open(("/" + name).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(sem, SEM_FAILED);
    EXPECT_TRUE(release_semaphore(name));
    int value = -1;
    ::sem_getvalue(sem, &value);
    EXPECT_EQ(value, 1);
    ::sem_close(sem);
    ::sem_unlink(("/" + name).c_str());
}

TEST(NamedSemaphore, MissingSemaphoreIsIgnoredAndNotCreated) {
    std::string name = unique_name() + "_missing";
    ::sem_unlink(("/" + name).c_str());
    EXPECT_TRUE(release_semaphore(name));
    EXPECT_EQ(::sem_open(("/" + name).c_str(), 0), SEM_FAILED);
}

}  // namespace
}  // namespace tv
