// A cancel must end a task whose request went to a server that accepted and never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "engine/run/task_runner.h"
#include "support/recording_listener.h"
#include "support/silent_port.h"
#include "transfer/ftp_client.h"

namespace tv {
namespace {

TEST(WorkerThread, CancelEndsARequestToASilentServer) {
  tvtest::SilentPort server;
  ASSERT_GT(server.port(), 0);
  std::atomic<bool> started{false};
  std::atomic<int> result{-1};
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/setup.php?cmd=ping";
  auto body = [&](InstallerWorkerThread&) {
    CFTPClient client;
    std::string out;
    started = true;
    result = client.Get(url, out, false).number();
  };
  test::LifeRecorder life;
  TaskRunner runner;
  runner.set_life_listener(&life);
  ASSERT_TRUE(runner.start(
      std::make_unique<InstallerWorkerThread>(EngineTask::check_web_server, body)));
  ASSERT_TRUE(test::wait_until([&] { return started.load(); }));
  // The request is now waiting for a reply that never comes; it is cut off a few seconds
  // after the cancel (a request that is answered meanwhile finishes normally).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(result.load(), -1);

  // The cancel itself returns at once, whatever the task is waiting for.
  auto cancelled = std::async(std::launch::async, [&] { runner.request_cancel(); });
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the cancel waited for the task";
  ASSERT_TRUE(test::wait_until([&] { return life.has("ended 1 cancelled"); }, 30))
      << "the cancelled task is still waiting for the server";
  EXPECT_EQ(result.load(), 42);  // aborted by the transfer callback
  EXPECT_EQ(runner.running_count(), 0u);
}

}  // namespace
}  // namespace tv
