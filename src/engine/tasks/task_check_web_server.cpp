// Task 6: the web test (the utility file answers "pong"), then the server probes.
#include "engine/checks/helper_requests.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/checks/server_probes.h"
#include "engine/run/task_table.h"
#include "engine/checks/web_detect.h"
#include "engine/run/worker_thread.h"
#include "transfer/ftp_client.h"

namespace tv {

void run_check_web_server(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  const SettingsSnapshot s = worker.settings();
  CFTPClient client;
  // The client is kept after the ping because its response code is read below to explain a
  // failure.
  const bool passed = ping(client, utility_request_url(s, "ping"), true);
  // Comes before the result is looked at, so a stopped task does not report a failed web test.
  if (!worker.keep_going()) return;
  EngineListener* listener = worker.reports();
  if (!passed) {
    const std::string text = web_test_message(client.GetLastResponseCode(), s);
    worker.log("Web server test failed, HTTP response code " +
               std::to_string(client.GetLastResponseCode()) + "\n");
    // 401 means the server wants a login, which gets its own error code; another response, such as
    // 404, counts as a failed web test.
    const ErrorCode code = client.GetLastResponseCode() == 401 ? error::web_login : error::web_test;
    if (listener) listener->OnError(code, text, false, false, -1);
    return;
  }
  if (worker.check_listener) worker.check_listener->OnWebResult(true);
  // Its result is not used: probes that end early still lead to the done report, unless the task
  // was stopped.
  run_server_probes(env, worker, listener);
  if (!worker.keep_going()) return;
  if (listener) listener->OnDone(done::web_tested, "");
}

}  // namespace tv
