#pragma once
// Turns the transfer library's progress amounts into EngineListener::OnProgress figures.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/model/listeners.h"

namespace tv {

class InstallerWorkerThread;

class TransferProgress {
 public:
  TransferProgress(ProgressCategory category, Status begin_status, Completion finish, bool download, bool single_file)
            : category(category),
        begin_status(begin_status),
        finish(finish),
        download(download), single_file(single_file) {}
  virtual ~TransferProgress() = default;

  // Returns true when the transfer must stop (the task's keep_going said so).
  virtual bool OnTransfer(int64_t download_total, int64_t download_now, int64_t upload_total,
                          int64_t upload_now, const std::string& file_name, int file_index,
                          int file_count);
  virtual void Finish();
  virtual void Begin();
  virtual void SetDownload(bool value) { download = value; }

  // Bytes of the current transfer.
  int64_t current = 0;
  // Bytes of earlier transfers of this task, and those sent in this run before the current one.
  int64_t done_before = 0;
  int64_t sent_this_run_before = 0;
  int64_t overall_total = 0;
  std::atomic<EngineListener*> listener{nullptr};
  ProgressCategory category;
  Status begin_status;  // reported by Begin()
  Completion finish;     // reported by Finish()
  bool download;
  bool single_file;
  InstallerWorkerThread* thread = nullptr;
};

}  // namespace tv
