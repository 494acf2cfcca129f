/*
 * Picks the byte counts of the active direction, adds the offsets kept for the task, and reports
 * them to the listener, if one is set.
 */
#include "engine/run/transfer_progress.h"

#include "engine/run/worker_thread.h"

namespace tv {

bool TransferProgress::OnTransfer(int64_t download_total, int64_t download_now,
                                  int64_t upload_total, int64_t upload_now,
                                  const std::string& file_name, int file_index, int file_count) {
  const int64_t now = download ? download_now : upload_now;
  const int64_t size = download ? download_total : upload_total;
  current = now;
  if (auto* l = listener.load()) {
    // With now 10, done_before 100 and sent_this_run_before 40, the last byte figure is 110 for a
    // single file and 50 otherwise.
    if (single_file)
      l->OnProgress(category, 0, now + done_before, 0, overall_total, now + done_before, file_name,
                    file_index, file_count);
    else
      l->OnProgress(category, now, now + done_before, size, overall_total,
                    now + sent_this_run_before, file_name, file_index, file_count);
  }
  // keep_going() blocks while the task is paused, which holds the transfer; without a thread
  // nothing stops it from here.
  return thread != nullptr && !thread->keep_going();
}

void TransferProgress::Finish() {
  if (auto* l = listener.load()) l->OnDone(finish, "");
}

void TransferProgress::Begin() {
  if (auto* l = listener.load()) l->OnStatus(begin_status);
}

}  // namespace tv
