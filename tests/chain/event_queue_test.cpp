// The event queue between workers and the controlling thread: every report but progress
// arrives once, in each worker's order; progress waits in one slot, newest only, and goes
// ahead of the next report; clear() drops what is queued without losing later reports.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/chain/installation_chain_events.h"

namespace tv {
namespace {

ProgressReport progress_of(int64_t done) {
  return ProgressReport{ProgressCategory::upload, done, done, 100, 100, done, "a.php", 0, 1};
}

int64_t progress_done(const ChainEvent& e) {
  const auto* p = std::get_if<ProgressReport>(&e.what);
  return p ? p->file_done : -1;
}

// Each worker reports its progress, then the result it reached: the progress is never seen
// after that result, nor one of an earlier stage after a later result.
TEST(ChainEventQueue, WorkersReportsArriveOnceInOrder) {
  ChainEventQueue q;
  constexpr int workers = 4, each = 2000;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&q, w] {
      for (int i = 0; i < each; ++i) {
        q.OnProgress(ProgressCategory{w}, i, 0, 0, 0, 0, "", 0, 0);
        q.OnDone(Completion{w}, std::to_string(i));
      }
    });
  std::vector<int> next(workers, 0);
  ChainEvent e;
  int done = 0, progress = 0;
  while (done < workers * each && q.pop(e, std::chrono::seconds(10))) {
    if (const auto* p = std::get_if<ProgressReport>(&e.what)) {
      ASSERT_EQ(p->file_done, next[code_number(p->category)]) << "the stage it belongs to is over";
      ++progress;
      continue;
    }
    const auto* d = std::get_if<DoneReport>(&e.what);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->text, std::to_string(next[code_number(d->code)]++));
    ++done;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, workers * each);
  EXPECT_GT(progress, 0);
  EXPECT_FALSE(q.pop(e, std::chrono::milliseconds(0)));
}

TEST(ChainEventQueue, ProgressWaitsInOneSlotForTheWindow) {
  ChainEventQueue q;
  int wakes = 0;
  q.set_wake([&wakes] { ++wakes; });
  std::vector<ChainEvent> out;
  for (int i = 1; i <= 100; ++i) q.push({7, {}, progress_of(i)});
  EXPECT_EQ(wakes, 0) << "progress alone wakes nobody";
  // The redraw's pull: the newest figures, with their task.
  ASSERT_TRUE(q.drain(out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(progress_done(out[0]), 100);
  EXPECT_EQ(out[0].task, 7u);
  EXPECT_FALSE(q.drain(out)) << "taken once";

  // A later report takes the waiting figures along, ahead of itself, and wakes once.
  for (int i = 101; i <= 150; ++i) q.OnProgress(ProgressCategory::upload, i, i, 200, 200, i, "b.php", 0, 1);
  q.OnStatus(status::permissions);
  q.OnProgress(ProgressCategory::permissions, 3, 3, 0, 9, 3, "c.php", 3, 9);
  q.OnDone(done::package_uploaded, "");
  EXPECT_EQ(wakes, 1);
  ASSERT_TRUE(q.drain(out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(progress_done(out[0]), 150);
  ASSERT_TRUE(out[1].is<StatusReport>());
  EXPECT_EQ(std::get<StatusReport>(out[1].what).code, status::permissions);
  EXPECT_EQ(progress_done(out[2]), 3);
  EXPECT_TRUE(out[3].is<DoneReport>());

  // Figures that came after the queued reports follow them in the same drain.
  q.OnStatus(status::unpacking);
  q.push({0, {}, progress_of(5)});
  ASSERT_TRUE(q.drain(out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].is<StatusReport>());
  EXPECT_EQ(progress_done(out[1]), 5);
}

// The console pops: queued reports first, the figures once nothing else is due.
TEST(ChainEventQueue, PopGivesTheFiguresAfterWhatIsQueued) {
  ChainEventQueue q;
  ChainEvent e;
  q.OnCheckStep(check_step::network);
  q.push({0, {}, progress_of(1)});
  q.OnPaused(3);  // takes progress 1 along
  q.push({0, {}, progress_of(2)});
  q.push({0, {}, progress_of(3)});
  ASSERT_TRUE(q.pop(e, std::chrono::milliseconds(0)));
  EXPECT_TRUE(e.is<CheckStepReport>());
  ASSERT_TRUE(q.pop(e, std::chrono::milliseconds(0)));
  EXPECT_EQ(progress_done(e), 1);
  ASSERT_TRUE(q.pop(e, std::chrono::milliseconds(0)));
  EXPECT_TRUE(e.is<PausedReport>());
  EXPECT_EQ(e.task, 3u);
  ASSERT_TRUE(q.pop(e, std::chrono::milliseconds(0)));
  EXPECT_EQ(progress_done(e), 3);
  EXPECT_FALSE(q.pop(e, std::chrono::milliseconds(0)));
}

TEST(ChainEventQueue, ClearDropsOnlyWhatIsQueued) {
  ChainEventQueue q;
  q.OnStatus(status::package_upload);
  q.OnError(error::connections_refused, "421", false, false, -1);
  q.push({0, {}, progress_of(1)});
  q.clear();
  ChainEvent e;
  EXPECT_FALSE(q.pop(e, std::chrono::milliseconds(0)));
  std::thread late([&q] { q.OnDone(done::package_uploaded, ""); });
  ASSERT_TRUE(q.pop(e, std::chrono::seconds(10)));
  late.join();
  const auto* d = std::get_if<DoneReport>(&e.what);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->code, done::package_uploaded);
}

}  // namespace
}  // namespace tv
