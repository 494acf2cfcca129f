#pragma once
// Holds a counting semaphore used as a lock (started at 1) for one scope.
#include "platform/counting_semaphore.h"

namespace tv {
class SemGuard {
public:
    explicit SemGuard(tv::counting_semaphore<1>& s) : sem_(s) { sem_.acquire(); }
    ~SemGuard() { sem_.release(); }
    SemGuard(const SemGuard&) = delete;
    SemGuard& operator=(const SemGuard&) = delete;

private:
    tv::counting_semaphore<1>& sem_;
};
}  // namespace tv
