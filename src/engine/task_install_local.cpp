// Task 1: the package files unpacked into the local folder.
#include "engine/archive_entry_source.h"
#include "engine/install_context.h"
#include "engine/local_install.h"
#include "engine/task_table.h"
#include "engine/worker_thread.h"

namespace tv {

// The context and local_listener must be set before the thread starts, as both are used at once.
void run_install_local(InstallerWorkerThread& worker) {
  InstallContext& ctx = *worker.context();
  LocalInstallListener& listener = *worker.local_listener;
  listener.OnStatus(status::unpacking);
  // A package that is already uploaded needs no unpacking, so the step counts as done.
  if (ctx.step(Step::package_uploaded)) {
    listener.OnDone();
    return;
  }
  ArchiveEntrySource source(ctx.sections(), ctx.files_format());
  int64_t total = 0;
  LocalInstallJob job{source, ctx.log().journal(), worker.settings(), listener, worker, &total};
  const bool ok = install_local(job);
  // install_local fills the total through the job's pointer; it is stored after a failure too,
  // while OnDone needs success.
  ctx.set_overall_total(total);
  if (ok) listener.OnDone();
}

}  // namespace tv
