// What a task finds travels in its reports and reaches the context only through apply(), on
// the thread that drains the reports.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/run/install_context.h"
#include "engine/chain/installation_chain_events.h"
#include "engine/run/task_runner.h"
#include "engine/run/worker_thread.h"
#include "support/context_fixture.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

// Leaves mkdir_ok at 0, which tells these capabilities apart from a starting set that has it at 1.
ServerCaps caps_with_upload() {
  ServerCaps c;
  c.upload_ok = 1;
  c.chmod_works = 1;
  set_caps_text(c.php_version, "8.2.7");
  return c;
}

TEST(TaskState, ChangesItsOwnViewAndRecordsOnlyWhatWasFound) {
  CheckFlags flags;
  // Both flags start as true. The first shows that the task is given what was known before, the
  // second makes a finding of false visible as a change.
  flags.clash_accepted = true;
  flags.loader_client_route = true;
  ServerCaps start;
  start.mkdir_ok = 1;

  // Each case makes one finding and then looks at it from two sides: how the task sees itself
  // afterwards, and what goes into the record for the context.
  struct Case {
    const char* name;
    std::function<void(TaskState&)> find;
    std::function<bool(const TaskState&)> view;  // the task sees its own finding
    std::function<bool(const TaskFindings&)> recorded;
  };
  const Case cases[] = {
      {"caps", [](TaskState& s) { s.found_caps(caps_with_upload()); },
       [](const TaskState& s) { return s.caps().upload_ok == 1 && s.caps().mkdir_ok == 0; },
       [](const TaskFindings& f) { return f.caps && f.caps->upload_ok == 1; }},
      {"http_url", [](TaskState& s) { s.found_http_url("http://localhost/site/"); },
       [](const TaskState&) { return true; },
       [](const TaskFindings& f) { return f.http_url == "http://localhost/site/"; }},
      {"clash", [](TaskState& s) { s.found_clash(true); },
       [](const TaskState& s) { return s.clash(); },
       [](const TaskFindings& f) { return f.clash == true; }},
      {"work_folders_created", [](TaskState& s) { s.found_work_folders_created(true); },
       [](const TaskState& s) { return s.flags().work_folders_created; },
       [](const TaskFindings& f) { return f.work_folders_created == true; }},
      {"loader_client_route", [](TaskState& s) { s.found_loader_client_route(false); },
       [](const TaskState& s) { return !s.flags().loader_client_route; },
       [](const TaskFindings& f) { return f.loader_client_route == false; }},
      {"post_install_script_run", [](TaskState& s) { s.found_post_install_script_run(); },
       [](const TaskState&) { return true; },
       [](const TaskFindings& f) { return f.post_install_script_run == true; }},
  };
  for (const Case& c : cases) {
    // A fresh state for each case. The first case replaces the capabilities, yet the later ones
    // must still see mkdir_ok at 1, so a finding may not reach back into the values the state was
    // made from.
    TaskState state(start, flags, false);
    // What the task is given at its start does not count as found, or it would be handed back as a
    // result.
    EXPECT_TRUE(state.findings().empty()) << c.name;
    EXPECT_EQ(state.caps().mkdir_ok, 1) << c.name;
    EXPECT_TRUE(state.flags().clash_accepted) << c.name;
    c.find(state);
    EXPECT_TRUE(c.view(state)) << c.name;
    const TaskFindings& f = state.findings();
    EXPECT_FALSE(f.empty()) << c.name;
    EXPECT_TRUE(c.recorded(f)) << c.name;
    // Nothing else is recorded.
    const int set = f.caps.has_value() + f.http_url.has_value() + f.clash.has_value() +
                    f.work_folders_created.has_value() + f.loader_client_route.has_value() +
                    f.post_install_script_run.has_value();
    // Each finding present adds 1, so a sum of 1 means that the one checked above is the only one.
    // A new finding has to be added to the sum, or this check will not notice it.
    EXPECT_EQ(set, 1) << c.name;
  }
}

// Gives each test a context on a small package and a queue for the reports of its tasks.
class Findings : public ::testing::Test {
 protected:
  void SetUp() override {
    pkg = std::make_unique<test::PackageDir>(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    pkg->add("shop/index.php", "<?php");
    std::string error;
    ASSERT_TRUE(pkg->build(R"({"package_name": "Shop", "packager_version": "3.0",
      "archive_folder_name": "shop", "package_id": 5})", false, error)) << error;
    ASSERT_TRUE(open_context(*pkg, info, table, ctx));
  }
  // The reports up to and including the task's "ended" one.
  std::vector<ChainEvent> reports_until_ended(ChainEventQueue& queue) {
    // Collects until the task has ended or no report comes for 20 seconds. After a timeout the
    // last element is not an "ended" report, which is why the tests check it.
    std::vector<ChainEvent> out;
    ChainEvent e;
    while (queue.pop(e, 20s)) {
      out.push_back(e);
      if (e.is<EndedReport>()) break;
    }
    return out;
  }

  ChainEventQueue queue;  // outlives the context's tasks
  std::unique_ptr<test::PackageDir> pkg;
  PackageInfo info;
  std::unique_ptr<SectionTable> table;
  std::unique_ptr<InstallContext> ctx;
};

TEST_F(Findings, ApplyTakesOverOnlyWhatWasFound) {
  ctx->set_http_url("http://given/");
  ctx->check_flags().clash_accepted = true;
  ctx->check_flags().loader_client_route = true;
  // Empty findings must change nothing: the address given by hand stays and no capability appears.
  ctx->apply(TaskFindings{});
  EXPECT_EQ(ctx->settings().http_url, "http://given/");
  EXPECT_EQ(ctx->caps.upload_ok, 0);

  // The loader route is left out on purpose, so its value set above must survive.
  TaskFindings f;
  f.caps = caps_with_upload();
  f.http_url = "http://localhost/site/";
  f.clash = true;
  f.work_folders_created = true;
  f.post_install_script_run = true;
  ctx->apply(f);
  EXPECT_EQ(ctx->caps.upload_ok, 1);
  EXPECT_STREQ(ctx->caps.php_version, "8.2.7");
  EXPECT_EQ(ctx->settings().http_url, "http://localhost/site/");
  EXPECT_TRUE(ctx->clash());
  EXPECT_TRUE(ctx->check_flags().work_folders_created);
  EXPECT_TRUE(ctx->step(Step::post_install_script));
  // What the task did not find stays as the front end set it.
  EXPECT_TRUE(ctx->check_flags().clash_accepted);
  EXPECT_TRUE(ctx->check_flags().loader_client_route);

  TaskFindings route;
  // A finding of false is not the same as no finding: it is present and must overwrite the true.
  route.loader_client_route = false;
  ctx->apply(route);
  EXPECT_FALSE(ctx->check_flags().loader_client_route);
  // Set by the findings applied before. These ones say nothing about it, so it must not fall back.
  EXPECT_TRUE(ctx->clash());
}

// A real task: the post-install step without a script counts as run. The context only
// learns it from the reports.
TEST_F(Findings, TaskFindingsArriveInTheEndedReportAndTheContextWaitsForApply) {
  // The reports go into the queue and wait there, so nothing reaches the context until this test
  // takes them out.
  ctx->tasks().set_listener(&queue);
  // A started task has a number other than 0.
  ASSERT_NE(ctx->tasks().start_task(EngineTask::run_post_install), 0u);
  const std::vector<ChainEvent> reports = reports_until_ended(queue);
  ASSERT_FALSE(reports.empty());
  const ChainEvent& ended = reports.back();
  const auto* end = std::get_if<EndedReport>(&ended.what);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->kind, EngineTask::run_post_install);
  // Checked to be present before it is read, since reading an empty optional is undefined.
  ASSERT_TRUE(ended.findings.post_install_script_run.has_value());
  EXPECT_TRUE(*ended.findings.post_install_script_run);
  // The completion, acted on before the end, carries them too.
  ASSERT_TRUE(reports.front().is<DoneReport>());
  EXPECT_EQ(reports.front().findings.post_install_script_run, true);

  EXPECT_FALSE(ctx->step(Step::post_install_script));  // no worker wrote it
  // Completion and end carry the same finding, so it is applied twice. That must do no harm,
  // because a front end applies the findings of each report it takes.
  for (const ChainEvent& e : reports) ctx->apply(e.findings);
  EXPECT_TRUE(ctx->step(Step::post_install_script));
}

// A task's start-time copy: what the front end changes afterwards does not reach it, and what
// the front end applied before reaches the next task.
TEST_F(Findings, TasksStartFromWhatTheContextKnewWhenStarted) {
  // Written by the workers and read here only after the "ended" report of the task in question has
  // been taken from the queue.
  ServerCaps seen_first, seen_second;
  auto body_seeing = [](ServerCaps& seen) {
    // Holds a reference, so the variable passed in must outlive the task.
    return [&seen](InstallerWorkerThread& w) { seen = w.state().caps(); };
  };
  // Declared after the variables its tasks write to, and so destroyed before them.
  TaskRunner runner;
  auto start = [&](ServerCaps& seen) {
    auto t = std::make_unique<InstallerWorkerThread>(EngineTask::none, body_seeing(seen));
    // Built here, on the starting thread, from the context as it is now. The worker then reads
    // this state and never the context.
    t->set_state(TaskState(ctx->caps, ctx->check_flags(), ctx->clash()));
    t->life_listener = &queue;
    return runner.start(std::move(t));
  };
  ctx->caps = caps_with_upload();
  ASSERT_NE(start(seen_first), 0u);
  // Allowed although the worker may be running at this moment, as it does not look at the context.
  ctx->caps.upload_ok = 0;  // after the start: not the running task's business
  ASSERT_TRUE(reports_until_ended(queue).back().is<EndedReport>());
  EXPECT_EQ(seen_first.upload_ok, 1);
  // The second task gets the changed value, because its state is built from the context at this
  // later start.
  ASSERT_NE(start(seen_second), 0u);
  ASSERT_TRUE(reports_until_ended(queue).back().is<EndedReport>());
  EXPECT_EQ(seen_second.upload_ok, 0);
}

// Reports a front end acts on before the task's end carry what was found up to then; status
// reports carry nothing.
TEST(FindingsInReports, ResultReportsCarryWhatWasFoundSoFar) {
  // Declared before the runner and so destroyed after it: the tasks still report to it until they
  // have ended.
  ChainEventQueue queue;
  TaskRunner runner;
  // The order in the body is the point of the test: a step before anything is found, then the
  // capabilities, a failure, and last the address. Each report can be told apart by how much was
  // known when it was made.
  auto t = std::make_unique<InstallerWorkerThread>(EngineTask::check_account,
                                                   [&queue](InstallerWorkerThread& w) {
                                                     queue.OnCheckStep(check_step::network);
                                                     w.state().found_caps(caps_with_upload());
                                                     queue.OnCheckFailed(550, TransferResult(),
                                                                         CheckFailure::capability,
                                                                         "550 No.");
                                                     // Found after the last report of the body, so only
                                                     // the "ended" report can carry it.
                                                     w.state().found_http_url("http://h/");
                                                   });
  t->life_listener = &queue;
  ASSERT_NE(runner.start(std::move(t)), 0u);
  std::vector<ChainEvent> got;
  ChainEvent e;
  while (queue.pop(e, 20s)) {
    got.push_back(e);
    if (e.is<EndedReport>()) break;
  }
  // One step, one failure and the end: findings travel inside these reports and make none of their
  // own.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].is<CheckStepReport>());
  EXPECT_TRUE(got[0].findings.empty());
  EXPECT_TRUE(got[1].is<CheckFailedReport>());
  ASSERT_TRUE(got[1].findings.caps.has_value());
  EXPECT_EQ(got[1].findings.caps->upload_ok, 1);
  // The failure was reported before the address was found and must not be filled in later.
  EXPECT_FALSE(got[1].findings.http_url.has_value());
  EXPECT_TRUE(got[2].is<EndedReport>());
  // Findings add up: the end still carries the capabilities that the failure had already brought.
  EXPECT_TRUE(got[2].findings.caps.has_value());
  EXPECT_EQ(got[2].findings.http_url, "http://h/");
}

}  // namespace
}  // namespace tv
