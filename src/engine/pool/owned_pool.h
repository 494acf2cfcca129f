#pragma once
// The two things every task does with an upload pool: turn journal entries into the items of
// a delete job, and run a job with the pool reachable by pause, resume and cancel.
#include <functional>
#include <memory>
#include <vector>

#include "engine/pool/upload_pool.h"
#include "engine/run/worker_thread.h"
#include "state/creation_journal.h"

namespace tv {

// One delete item per entry, in journal order; a folder's path ends in "/" so that the pool
// removes it with RMD after what it holds. `skip` leaves entries out (may be empty).
std::vector<WorkItem> delete_items(const std::vector<JournalEntry>& entries,
                                   const std::function<bool(const JournalEntry&)>& skip = {});

// Runs `job` on a new pool that the worker holds meanwhile, so that the front end's requests
// reach it; the pool is gone afterwards. False when the job failed or the pool was cancelled,
// even once the job had ended: a cancel must stop the task.
bool run_with_pool(InstallerWorkerThread& worker, const PoolSetup& setup,
                   const std::function<bool(UploadPool&)>& job);

}  // namespace tv
