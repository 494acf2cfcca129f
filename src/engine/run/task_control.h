#pragma once
// What a task's work needs from the thread it runs on.
#include <string>

#include "engine/model/task_findings.h"
#include "state/install_settings.h"

namespace tv {

class TaskControl {
 public:
  virtual ~TaskControl() = default;
  virtual bool keep_going() = 0;
  virtual int wait_answer() = 0;
  virtual void log(const std::string& text) = 0;
  // The settings as they were when the task was started, taken on the starting thread: the
  // front end may change its own while the task runs.
  virtual const SettingsSnapshot& settings() const = 0;
  // What the run knew when the task was started, and what the task has found since: the task
  // reads and changes only this, never the context's own.
  virtual TaskState& state() = 0;
};

}  // namespace tv
