// Task 1: the package files unpacked into the local folder.
#include "engine/local/archive_entry_source.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/local/local_install.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"

namespace tv {

void run_install_local(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  LocalInstallListener& listener = *worker.local_listener;
  listener.OnStatus(status::unpacking);
  // The flag is the same one the upload task tests, so a repeated run reports success at once and
  // unpacks nothing.
  if (env.step(Step::package_uploaded)) {
    listener.OnDone();
    return;
  }
  ArchiveEntrySource source(env.sections(), env.files_format());
  int64_t total = 0;
  LocalInstallJob job{source, env.log().journal(), worker.settings(), listener, worker, &total};
  const bool ok = install_local(job);
  // Stored before the result is looked at, because the local rollback counts its remaining bytes
  // down from this total and may follow a failed unpacking.
  env.set_overall_total(total);
  if (ok) listener.OnDone();
}

}  // namespace tv
