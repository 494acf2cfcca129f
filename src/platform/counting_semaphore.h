#pragma once
// The counting semaphore that every lock and gate of this program is made of.
// POSIX systems: a mutex and a condition variable. Windows: our own over the system's wait on
// an address, as libstdc++ does with the futex on Linux. There libstdc++ 12 either waits on a
// shared table of its own, which loses wake-ups (a producer and a consumer hang within
// seconds), or, asked to, on the threads library's semaphore, whose release may still touch
// memory that the thread it woke has already freed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tv {

#ifdef _WIN32

namespace semaphore_detail {
// Sleeps while `value` holds `seen`, for at most `milliseconds` (negative: no limit); may
// return early, as the system's wait may.
void wait_while(const std::atomic<std::ptrdiff_t>& value, std::ptrdiff_t seen, long long milliseconds);
// Only the address is used, never what is there: a woken thread may already have freed it.
void wake(const std::atomic<std::ptrdiff_t>& value, bool all);
}  // namespace semaphore_detail

template <std::ptrdiff_t LeastMaxValue = PTRDIFF_MAX>
class counting_semaphore {
 public:
  static constexpr std::ptrdiff_t max() noexcept { return LeastMaxValue; }

  explicit counting_semaphore(std::ptrdiff_t desired) : count_(desired) {}
  counting_semaphore(const counting_semaphore&) = delete;
  counting_semaphore& operator=(const counting_semaphore&) = delete;

  void release(std::ptrdiff_t update = 1) {
    count_.fetch_add(update, std::memory_order_release);
    semaphore_detail::wake(count_, update > 1);
  }
  void acquire() {
    while (!try_acquire()) semaphore_detail::wait_while(count_, 0, -1);
  }
  bool try_acquire() noexcept {
    std::ptrdiff_t seen = count_.load(std::memory_order_relaxed);
    while (seen > 0) {
      if (count_.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }
  template <class Rep, class Period>
  bool try_acquire_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_acquire_until(std::chrono::steady_clock::now() + wait);
  }
  template <class Clock, class Duration>
  bool try_acquire_until(const std::chrono::time_point<Clock, Duration>& until) {
    while (!try_acquire()) {
      const auto left = until - Clock::now();
      if (left <= decltype(left)::zero()) return false;
      semaphore_detail::wait_while(
          count_, 0, std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    return true;
  }

 private:
  std::atomic<std::ptrdiff_t> count_;
};

#else

// Over a mutex and a condition variable rather than std::counting_semaphore, whose release is a
// system call every time, waiter or not (libstdc++ 12): these semaphores are the engine's locks,
// taken on every file and progress report of every connection, and on two cores those calls
// cost the upload more time than the transfers' own. Uncontended, a mutex makes none, and
// the waiter is woken only when there is one. The wake is given under the lock, so that a
// waiter that frees the semaphore the moment it has it never frees it under a release.
template <std::ptrdiff_t LeastMaxValue = PTRDIFF_MAX>
class counting_semaphore {
 public:
  static constexpr std::ptrdiff_t max() noexcept { return LeastMaxValue; }

  explicit counting_semaphore(std::ptrdiff_t desired) : count_(desired) {}
  counting_semaphore(const counting_semaphore&) = delete;
  counting_semaphore& operator=(const counting_semaphore&) = delete;

  void release(std::ptrdiff_t update = 1) {
    std::lock_guard<std::mutex> hold(lock_);
    count_ += update;
    if (waiters_ == 0) return;
    if (update > 1)
      changed_.notify_all();
    else
      changed_.notify_one();
  }
  void acquire() {
    std::unique_lock<std::mutex> hold(lock_);
    ++waiters_;
    changed_.wait(hold, [this] { return count_ > 0; });
    --waiters_;
    --count_;
  }
  bool try_acquire() noexcept {
    std::lock_guard<std::mutex> hold(lock_);
    if (count_ <= 0) return false;
    --count_;
    return true;
  }
  template <class Rep, class Period>
  bool try_acquire_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_acquire_until(std::chrono::steady_clock::now() + wait);
  }
  template <class Clock, class Duration>
  bool try_acquire_until(const std::chrono::time_point<Clock, Duration>& until) {
    std::unique_lock<std::mutex> hold(lock_);
    ++waiters_;
    const bool got = changed_.wait_until(hold, until, [this] { return count_ > 0; });
    --waiters_;
    if (got) --count_;
    return got;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::ptrdiff_t count_;
  int waiters_ = 0;
};

#endif

using binary_semaphore = counting_semaphore<1>;

}  // namespace tv
