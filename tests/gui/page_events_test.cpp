// The adapter between a page and the engine: reports pushed from a worker thread arrive later,
// on the main thread, in order, also when a handler asks the user in a modal loop meanwhile;
// progress only when the page pulls it or ahead of a later report; once the page's adapter is
// gone they go nowhere.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/run/install_context.h"
#include "gui/target_rig.h"
#include "ui/common/page_events.h"

namespace guitest {
namespace {

using Step = tv::CheckStep;

void report_from_worker(tv::ChainEventQueue& queue, std::vector<Step> steps) {
  std::thread([&queue, steps] {
    for (Step step : steps) queue.OnCheckStep(step);
  }).join();
}

TEST(PageEvents, ReportsArriveLaterOnTheMainThreadInOrder) {
  TargetRig t;
  std::vector<Step> seen;
  bool all_on_main = true;
  bool nested_done = false;
  std::unique_ptr<PageEvents> events;
  events = std::make_unique<PageEvents>(t.ctx(), [&](const tv::ChainEvent& e) {
    all_on_main = all_on_main && wxIsMainThread();
    const Step step = std::get<tv::CheckStepReport>(e.what).step;
    seen.push_back(step);
    if (step == Step::network) {
      // A question in a modal loop, during which the worker reports again.
      report_from_worker(events->listener(), {Step::utility_file_1});
      drain();  // the modal loop hands its wake over
      nested_done = true;
    } else if (step == Step::utility_file_1) {
      EXPECT_TRUE(nested_done) << "handled inside the earlier report's modal loop";
    }
  });
  report_from_worker(events->listener(), {Step::network, Step::work_folder});
  EXPECT_TRUE(seen.empty()) << "nothing is handed over on the worker's thread";
  ASSERT_TRUE(wait_for([&] { return seen.size() == 3; }, 5000));
  EXPECT_EQ(seen, (std::vector<Step>{Step::network, Step::work_folder, Step::utility_file_1}));
  EXPECT_TRUE(all_on_main);

  // The page is gone: its queue stays for the tasks that still report into it.
  tv::ChainEventQueue& queue = events->listener();
  events.reset();
  report_from_worker(queue, {Step::utility_file_2});
  drain();
  EXPECT_EQ(seen.size(), 3u);
}

// Progress posts no wake: the page takes the newest figures when it pulls, or ahead of the
// next report that does wake it.
TEST(PageEvents, ProgressWaitsForThePull) {
  TargetRig t;
  std::vector<std::string> seen;
  PageEvents events(t.ctx(), [&](const tv::ChainEvent& e) {
    if (const auto* p = std::get_if<tv::ProgressReport>(&e.what)) seen.push_back(p->file_name);
    if (e.is<tv::CheckStepReport>()) seen.push_back("step");
  });
  tv::ChainEventQueue& queue = events.listener();
  auto progress = [&queue](const std::string& name) {
    std::thread([&queue, name] {
      queue.OnProgress(tv::ProgressCategory::upload, 1, 1, 2, 2, 1, name, 0, 1);
    }).join();
  };
  progress("a.php");
  progress("b.php");
  drain();
  EXPECT_TRUE(seen.empty()) << "nothing posted for progress alone";
  events.drain_now();
  EXPECT_EQ(seen, (std::vector<std::string>{"b.php"}));

  progress("c.php");
  report_from_worker(queue, {Step::network});
  ASSERT_TRUE(wait_for([&] { return seen.size() == 3; }, 5000));
  EXPECT_EQ(seen, (std::vector<std::string>{"b.php", "c.php", "step"}));
}

}  // namespace
}  // namespace guitest
