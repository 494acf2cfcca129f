#pragma once
// What a task's work needs from the thread it runs on.
#include <string>

namespace tv {

class TaskControl {
 public:
  virtual ~TaskControl() = default;
  virtual bool keep_going() = 0;
  virtual int wait_answer() = 0;
  virtual void log(const std::string& text) = 0;
};

}  // namespace tv
