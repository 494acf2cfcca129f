// Task 10: the package's non-interactive post-install script on the web server.
#include "engine/cleanup/config_files.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"

namespace tv {

void run_post_install(InstallerWorkerThread& worker) {
  std::string reply;
  if (!run_post_install_script(worker, reply)) return;
  if (EngineListener* l = worker.reports()) l->OnDone(done::post_install_run, reply);
}

}  // namespace tv
