#pragma once
// Interfaces through which tasks report. Page implementations only post an event and return.
#include <cstdint>
#include <string>

#include "engine/model/engine_codes.h"
#include "engine/model/task_findings.h"
#include "transfer/transfer_result.h"

namespace tv {

// Every task run gets its own number, never reused in a process; 0 is no task.
using TaskId = std::uint64_t;

// A task's question: the task and the how-many-th question it asks. An answer reaches that
// question only; one for a question that was already answered, or never asked, is dropped.
struct QuestionId {
  TaskId task = 0;
  int number = 0;
  bool operator==(const QuestionId&) const = default;
};

// The life of a task as its front end sees it.
class TaskLifeListener {
 public:
  virtual ~TaskLifeListener() = default;
  // The task stopped at a checkpoint after request_pause (or its pool took the pause).
  virtual void OnPaused(TaskId task) = 0;
  // The last report of every task, after all its others; `cancelled` after request_cancel.
  // `findings`: everything the task found (InstallContext::apply takes them over).
  virtual void OnEnded(TaskId task, EngineTask kind, bool cancelled, const TaskFindings& findings) = 0;
};

class EngineListener {
 public:
  virtual ~EngineListener() = default;
  virtual void OnStatus(Status code) = 0;
  virtual void OnProgress(ProgressCategory category, int64_t file_done, int64_t overall_done, int64_t file_size,
                          int64_t overall_total, int64_t bytes_this_run, const std::string& file_name,
                          int file_index, int file_count) = 0;
  virtual void OnDone(Completion code, const std::string& text) = 0;
  // link != -1 asks the page to open the loader helper page afterwards.
  virtual void OnError(ErrorCode code, const std::string& text, bool offer_report, bool is_question,
                       int link) = 0;
};

// Why the account check failed: the connection, a capability the account lacks (text: the
// server's reply), or a target folder already in use (a question for the page, no text).
enum class CheckFailure { connection, capability, clash };

class CheckListener {
 public:
  virtual ~CheckListener() = default;
  virtual void OnCheckStep(CheckStep code) = 0;
  virtual void OnWebResult(bool ok) = 0;
  virtual void OnCheckFailed(long response_code, TransferResult result, CheckFailure kind,
                             const std::string& text) = 0;
  virtual void OnPrepared() = 0;
};

// What install_local reports; the context forwards it to the current EngineListener.
class LocalInstallListener {
 public:
  virtual ~LocalInstallListener() = default;
  virtual void OnStatus(Status code) = 0;
  virtual void OnProgress(int64_t file_done, int64_t overall_done, int64_t file_size,
                          int64_t overall_total, const std::string& file_name, int file_index,
                          int file_count) = 0;
  virtual void OnDone() = 0;
  virtual void OnError(const std::string& text, bool is_question) = 0;
  // The package files are damaged: no retry can help.
  virtual void OnDamaged(const std::string& text) { OnError(text, false); }
};

// The wizard's one-operation listener for remove_installation.
class RemovalListener {
 public:
  virtual ~RemovalListener() = default;
  virtual void OnRemovalResult(bool result) = 0;
};

class RemovalProgressListener {
 public:
  virtual ~RemovalProgressListener() = default;
  virtual void OnStatus(Status code) = 0;
  virtual void OnProgress(ProgressCategory category, int64_t done, int64_t total, const std::string& name,
                          int index, int count) = 0;
};

class PermissionListener {
 public:
  virtual ~PermissionListener() = default;
  virtual void OnStatus(Status code) = 0;
  // `done` and `total` count every item (files and folders); `files_done` and `file_count` the
  // files alone.
  virtual void OnProgress(ProgressCategory category, const std::string& name, int64_t done, int64_t total,
                          int files_done, int file_count) = 0;
};

}  // namespace tv
