#pragma once
// Holds a counting semaphore used as a lock (started at 1) for one scope.
#include <semaphore>

namespace tv {
class SemGuard {
public:
    explicit SemGuard(std::counting_semaphore<1>& s) : sem_(s) { sem_.acquire(); }
    ~SemGuard() { sem_.release(); }
    SemGuard(const SemGuard&) = delete;
    SemGuard& operator=(const SemGuard&) = delete;

private:
    std::counting_semaphore<1>& sem_;
};
}  // namespace tv
