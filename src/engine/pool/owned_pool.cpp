/*
 * Prepares delete items from the journal and lends a pool to the worker for the length of one job.
 */
#include "engine/pool/owned_pool.h"

namespace tv {

std::vector<WorkItem> delete_items(const std::vector<JournalEntry>& entries,
                                   const std::function<bool(const JournalEntry&)>& skip) {
  std::vector<WorkItem> items;
  for (const JournalEntry& e : entries) {
    if (skip && skip(e)) continue;
    WorkItem w;
    w.account = e.settings;
    w.path = e.path;
    // The test for an empty path must come first, as back() on an empty string is undefined.
    if (!e.is_file && (w.path.empty() || w.path.back() != '/')) w.path += '/';
    w.size = e.size;
    items.push_back(std::move(w));
  }
  return items;
}

bool run_with_pool(InstallerWorkerThread& worker, const PoolSetup& setup,
                   const std::function<bool(UploadPool&)>& job) {
  PoolSetup with_token = setup;
  with_token.control = &worker;
  auto owned = std::make_unique<UploadPool>(with_token);
  // Taken before ownership moves to the worker; it stays valid until `gone` is destroyed at the
  // end of this function.
  UploadPool& pool = *owned;
  worker.set_upload_pool(std::move(owned));
  const bool ok = job(pool);
  const bool cancelled = pool.Aborted();
  const auto gone = worker.release_upload_pool();
  return ok && !cancelled;
}

}  // namespace tv
