// The locks and gates of the engine are tv::counting_semaphore. Two ways one can fail under
// load, both seen on Windows with the standard library's own: a wake-up lost between
// short-lived producers and a consumer that waits with a time limit (as the chain's event
// queue does), and a release that still touches a semaphore its woken waiter has freed.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/counting_semaphore.h"

using namespace std::chrono_literals;

TEST(Semaphore, NoWakeUpIsLostBetweenShortLivedProducers) {
  tv::counting_semaphore<1> lock{1};
  tv::counting_semaphore<> queued{0};
  std::deque<int> queue;
  constexpr int kRounds = 300, kProducers = 3, kEach = 5;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) {
          lock.acquire();
          queue.push_back(i);
          lock.release();
          queued.release();
        }
      });
    }
    int taken = 0;
    while (taken < kProducers * kEach && queued.try_acquire_for(10s)) {
      lock.acquire();
      queue.pop_front();
      lock.release();
      ++taken;
    }
    for (std::thread& t : producers) t.join();
    ASSERT_EQ(taken, kProducers * kEach) << "round " << round;
    EXPECT_FALSE(queued.try_acquire());
  }
}

// A waiter that frees the semaphore as soon as it has it, as a task's end gate is freed.
TEST(Semaphore, WaiterMayFreeItAtOnce) {
  for (int round = 0; round < 2000; ++round) {
    auto gate = std::make_unique<tv::binary_semaphore>(0);
    std::thread releaser([g = gate.get()] { g->release(); });
    gate->acquire();
    gate.reset();
    releaser.join();
  }
  SUCCEED();
}

TEST(Semaphore, TimedWaitsEndWithoutARelease) {
  tv::counting_semaphore<> never{0};
  EXPECT_FALSE(never.try_acquire_for(20ms));
  EXPECT_FALSE(never.try_acquire_until(std::chrono::steady_clock::now() + 20ms));
  never.release(2);
  EXPECT_TRUE(never.try_acquire_for(0ms));
  EXPECT_TRUE(never.try_acquire());
  EXPECT_FALSE(never.try_acquire());
}
