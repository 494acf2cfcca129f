#pragma once
// The context's three listeners that reshape their calls for the current EngineListener.
#include <atomic>

#include "engine/model/listeners.h"

namespace tv {

// The current EngineListener: set by the GUI thread, read by workers.
using ListenerSlot = std::atomic<EngineListener*>;

class LocalInstallForwarder : public LocalInstallListener {
 public:
  explicit LocalInstallForwarder(ListenerSlot& slot) : slot_(slot) {}
  void OnStatus(Status code) override;
  void OnProgress(int64_t file_done, int64_t overall_done, int64_t file_size, int64_t overall_total,
                  const std::string& file_name, int file_index, int file_count) override;
  void OnDone() override;
  void OnError(const std::string& text, bool is_question) override;
  void OnDamaged(const std::string& text) override;

 private:
  ListenerSlot& slot_;
};

class RemovalProgressForwarder : public RemovalProgressListener {
 public:
  explicit RemovalProgressForwarder(ListenerSlot& slot) : slot_(slot) {}
  void OnStatus(Status code) override;
  void OnProgress(ProgressCategory category, int64_t done, int64_t total, const std::string& name, int index,
                  int count) override;

 private:
  ListenerSlot& slot_;
};

class PermissionForwarder : public PermissionListener {
 public:
  explicit PermissionForwarder(ListenerSlot& slot) : slot_(slot) {}
  void OnStatus(Status code) override;
  void OnProgress(ProgressCategory category, const std::string& name, int64_t done, int64_t total,
                  int files_done, int file_count) override;

 private:
  ListenerSlot& slot_;
};

}  // namespace tv
