// Task 1: the package files unpacked into the local folder.
#include "engine/local/archive_entry_source.h"
#include "engine/run/install_context.h"
#include "engine/local/local_install.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"

namespace tv {

void run_install_local(InstallerWorkerThread& worker) {
  InstallContext& ctx = *worker.context();
  LocalInstallListener& listener = *worker.local_listener;
  listener.OnStatus(status::unpacking);
  if (ctx.step(Step::package_uploaded)) {
    listener.OnDone();
    return;
  }
  ArchiveEntrySource source(ctx.sections(), ctx.files_format());
  int64_t total = 0;
  LocalInstallJob job{source, ctx.log().journal(), worker.settings(), listener, worker, &total};
  const bool ok = install_local(job);
  ctx.set_overall_total(total);
  if (ok) listener.OnDone();
}

}  // namespace tv
