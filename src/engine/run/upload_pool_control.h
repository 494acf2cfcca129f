#pragma once
// What a worker needs from the upload pool that runs inside it; the pool implements it.
// Pause and resume are not here: the task's own token holds the pool's connections too.

namespace tv {

class UploadPoolControl {
 public:
  virtual ~UploadPoolControl() = default;
  // Wakes every connection so that it sees the task's stop at once.
  virtual void cancel() = 0;
  virtual void set_throttle(int kilobytes_per_second) = 0;
};

}  // namespace tv
