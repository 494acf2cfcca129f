// Task 5: take away the work folder and everything else temporary at the end of a good run.
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "engine/loaders/loader_requests.h"
#include "engine/cleanup/removal.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"
#include "platform/translate.h"
#include "transfer/ftp_client.h"

namespace tv {

void run_tidy(InstallerWorkerThread& worker) {
  TaskEnv& env = worker.env();
  const SettingsSnapshot s = worker.settings();
  worker.log("Starting tidy\n");
  // The result is not used: only the created items deleted below decide whether the user is told
  // about leftovers.
  delete_server_paths(env.server_paths, s);
  CFTPClient client;
  client.Open();
  const bool deleted = delete_created_items(env.created_files, env.created_folders, false, client, worker);
  // Runs after the deletions and only for a remote target whose server accepts chmod; its own
  // result does not change how the task ends.
  if (worker.state().caps().chmod_works && s.remote) {
    client.FTPSetPermission(account_folder_url(s), loader_folder_path(s), "755", true);
    worker.log("Set 755 permissions on Loader directory.\n");
  }
  client.Close();
  EngineListener* listener = worker.reports();
  // Leftover temporary files are reported but do not fail the task: OnDone still follows the
  // error, so a listener must be ready for both calls from one run.
  if (!deleted) {
    worker.log("Can't delete temp files.");
    if (listener)
      listener->OnError(error::temp_files_left,
                        tr_fill("It was not possible to delete some temporary files or "
                                "folders\nin the server's working folder '%s'.\n\n",
                                s.work_path) +
                            tr("You may need to delete these items manually.\n"),
                        false, false, -1);
  }
  if (listener) listener->OnDone(done::tidy_done, "");
}

}  // namespace tv
