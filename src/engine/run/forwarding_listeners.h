#pragma once
// A task's three listeners that reshape their calls for the EngineListener its reports go to.
#include "engine/model/listeners.h"

namespace tv {

// Where a task's reports go: set before the task runs, then never changed (null: nowhere).
using ReportTarget = EngineListener* const&;

class LocalInstallForwarder : public LocalInstallListener {
 public:
  explicit LocalInstallForwarder(ReportTarget target) : target_(target) {}
  void OnStatus(Status code) override;
  void OnProgress(int64_t file_done, int64_t overall_done, int64_t file_size, int64_t overall_total,
                  const std::string& file_name, int file_index, int file_count) override;
  void OnDone() override;
  void OnError(const std::string& text, bool is_question) override;
  void OnDamaged(const std::string& text) override;

 private:
  ReportTarget target_;
};

class RemovalProgressForwarder : public RemovalProgressListener {
 public:
  explicit RemovalProgressForwarder(ReportTarget target) : target_(target) {}
  void OnStatus(Status code) override;
  void OnProgress(ProgressCategory category, int64_t done, int64_t total, const std::string& name, int index,
                  int count) override;

 private:
  ReportTarget target_;
};

class PermissionForwarder : public PermissionListener {
 public:
  explicit PermissionForwarder(ReportTarget target) : target_(target) {}
  void OnStatus(Status code) override;
  void OnProgress(ProgressCategory category, const std::string& name, int64_t done, int64_t total,
                  int files_done, int file_count) override;

 private:
  ReportTarget target_;
};

}  // namespace tv
