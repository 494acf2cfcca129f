// The two queues between the browser's window and its connections.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "engine/browser/browser_events.h"
#include "engine/browser/browser_requests.h"
#include "support/wait.h"

namespace tv {
namespace {

// Only the path and the urgency are set here, and every other field keeps the default of
// BrowserRequest.
BrowserRequest listing(const std::string& path, bool urgent) {
  BrowserRequest r;
  r.path = path;
  r.urgent = urgent;
  return r;
}

// An urgent request goes ahead of everything queued, earlier urgent ones included, so /newest
// overtakes /mine. The ordinary ones keep their order of arrival.
TEST(BrowserRequests, UrgentRequestsGoToTheFront) {
  BrowserRequestQueue q;
  q.push(listing("/a", false));
  q.push(listing("/b", false));
  q.push(listing("/mine", true));
  q.push(listing("/c", false));
  q.push(listing("/newest", true));
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) order.push_back(q.wait_take()->path);
  EXPECT_EQ(order, (std::vector<std::string>{"/newest", "/mine", "/a", "/b", "/c"}));
  EXPECT_EQ(q.size(), 0u);
}

TEST(BrowserRequests, WakeLetsWaitingWorkersGoWithoutARequest) {
  BrowserRequestQueue q;
  constexpr int kWorkers = 5;
  std::atomic<int> woken{0}, got{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&] {
      auto r = q.wait_take();
      // has_value() adds 1 for a real request and 0 for a plain wake, so got stays 0 when nobody
      // received a path.
      got += r.has_value();
      ++woken;
    });
  // Some workers may not have reached wait_take() yet. The queue has to remember these five wakes
  // for them, or the joins below would never return.
  q.wake(kWorkers);
  for (auto& t : workers) t.join();
  EXPECT_EQ(woken.load(), kWorkers);
  EXPECT_EQ(got.load(), 0);
}

TEST(BrowserRequests, ResetDropsRequestsAndLeftoverWakes) {
  BrowserRequestQueue q;
  q.push(listing("/a", false));
  q.wake(3);
  // Three wakes are still unused at this point. If one outlived the reset, the take below would
  // return at once without a request instead of timing out.
  q.reset();
  EXPECT_EQ(q.size(), 0u);
  // A worker now waits for the next real request.
  auto taken = std::async(std::launch::async, [&] { return q.wait_take(); });
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  q.push(listing("/b", false));
  ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto r = taken.get();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->path, "/b");
}

TEST(BrowserEvents, OneWakePerBatchAndDrainNeverWaits) {
  BrowserEventQueue q;
  std::atomic<int> wakes{0};
  q.set_wake([&] { ++wakes; });
  std::vector<BrowserEvent> out;
  EXPECT_FALSE(q.drain(out));  // empty: returns at once
  for (int i = 0; i < 3; ++i) {
    BrowserEvent e;
    e.kind = BrowserEvent::listed;
    e.item = BrowserItem(i);
    q.push(std::move(e));
  }
  // Only the push that finds the queue empty wakes the reader. The second and third events join a
  // batch that is already announced.
  EXPECT_EQ(wakes.load(), 1);
  ASSERT_TRUE(q.drain(out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].item, 2u);
  q.push(BrowserEvent{});
  EXPECT_EQ(wakes.load(), 2);  // a new batch
}

TEST(BrowserEvents, EventsFromSeveralThreadsAllArriveInEachThreadsOrder) {
  BrowserEventQueue q;
  std::atomic<int> wakes{0};
  q.set_wake([&] { ++wakes; });
  constexpr int kThreads = 5, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        BrowserEvent e;
        // The event carries its thread's index, so the order can be checked per thread after the
        // batches are mixed.
        e.worker = t;
        e.item = BrowserItem(i);
        q.push(std::move(e));
      }
    });
  std::vector<BrowserEvent> all, batch;
  int drains = 0;
  ASSERT_TRUE(tvtest::wait_until([&] {
    // Each drain has to replace what batch held before. If it appended, older events would be
    // copied into all twice and the size would pass 1000 without matching it.
    if (q.drain(batch)) {
      ++drains;
      all.insert(all.end(), batch.begin(), batch.end());
    }
    return all.size() == size_t(kThreads * kEach);
  }));
  for (auto& t : threads) t.join();
  std::vector<BrowserItem> next(kThreads, 0);
  // next[t] is the item expected from thread t. It starts at 0 and rises with each event, so a
  // lost, repeated or swapped item breaks the comparison.
  for (const BrowserEvent& e : all) EXPECT_EQ(e.item, next[e.worker]++);
  // Never more wakes than batches that found the queue empty.
  EXPECT_LE(wakes.load(), drains + 1);
}

}  // namespace
}  // namespace tv
