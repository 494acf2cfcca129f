// Threads handed to the reaper are joined without the one who hands them over waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include "platform/counting_semaphore.h"
#include <thread>

#include "engine/browser/thread_reaper.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

TEST(ThreadReaper, AdoptReturnsAtOnceAndEveryThreadIsJoined) {
  ThreadReaper reaper;
  tv::counting_semaphore<> gate{0};
  std::atomic<int> finished{0};
  constexpr int kThreads = 3;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread is stuck until the gate opens, as a worker waiting for a name lookup.
    std::thread stuck([&] {
      gate.acquire();
      ++finished;
    });
    auto handed = std::async(std::launch::async, [&] { reaper.adopt(std::move(stuck)); });
    ASSERT_EQ(handed.wait_for(10s), std::future_status::ready) << "adopt waited for the thread";
    EXPECT_FALSE(stuck.joinable());
  }
  EXPECT_EQ(reaper.pending(), size_t(kThreads));
  EXPECT_EQ(finished.load(), 0);
  gate.release(kThreads);
  reaper.join_all();
  EXPECT_EQ(finished.load(), kThreads);
  EXPECT_EQ(reaper.pending(), 0u);
}

TEST(ThreadReaper, ItsEndWaitsForTheLastThread) {
  std::atomic<bool> finished{false};
  {
    ThreadReaper reaper;
    reaper.adopt(std::thread([&] {
      std::this_thread::sleep_for(200ms);
      finished = true;
    }));
  }
  EXPECT_TRUE(finished.load());
}

TEST(ThreadReaper, NothingToJoinReturnsAtOnce) {
  ThreadReaper reaper;
  reaper.adopt(std::thread());  // not a thread: ignored
  EXPECT_EQ(reaper.pending(), 0u);
  reaper.join_all();
}

}  // namespace
}  // namespace tv
