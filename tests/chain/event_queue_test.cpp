// The event queue between workers and the controlling thread: every report arrives once, in
// each worker's order, and clear() drops what is queued without losing later reports.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/chain/installation_chain_events.h"

namespace tv {
namespace {

TEST(ChainEventQueue, WorkersReportsArriveOnceInOrder) {
  ChainEventQueue q;
  constexpr int workers = 4, each = 2000;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&q, w] {
      for (int i = 0; i < each; ++i) q.OnProgress(ProgressCategory{w}, i, 0, 0, 0, 0, "", 0, 0);
    });
  std::vector<int> next(workers, 0);
  ChainEvent e;
  int got = 0;
  while (got < workers * each && q.pop(e, std::chrono::seconds(10))) {
    ASSERT_EQ(e.kind, ChainEvent::progress);
    ASSERT_EQ(e.report.file_done, next[code_number(e.report.category)]++);
    ++got;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(got, workers * each);
  EXPECT_FALSE(q.pop(e, std::chrono::milliseconds(0)));
}

TEST(ChainEventQueue, ClearDropsOnlyWhatIsQueued) {
  ChainEventQueue q;
  q.OnStatus(status::package_upload);
  q.OnError(error::connections_refused, "421", false, false, -1);
  q.clear();
  ChainEvent e;
  EXPECT_FALSE(q.pop(e, std::chrono::milliseconds(0)));
  std::thread late([&q] { q.OnDone(done::package_uploaded, ""); });
  ASSERT_TRUE(q.pop(e, std::chrono::seconds(10)));
  late.join();
  EXPECT_EQ(e.kind, ChainEvent::done);
  EXPECT_EQ(e.completion, done::package_uploaded);
}

}  // namespace
}  // namespace tv
