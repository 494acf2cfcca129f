// Task 2: what the FTP account allows, the work folder and utility files, the web address.
#include "engine/checks/account_check.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"

namespace tv {

void run_check_account(InstallerWorkerThread& worker) {
  if (!worker.check_listener) return;
  AccountCheck(worker.env(), worker, *worker.check_listener).run();
}

}  // namespace tv
