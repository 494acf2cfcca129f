#pragma once
// What a worker needs from the upload pool that runs inside it; the pool implements it.

namespace tv {

class UploadPoolControl {
 public:
  virtual ~UploadPoolControl() = default;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void cancel() = 0;
  virtual void set_throttle(int kilobytes_per_second) = 0;
};

}  // namespace tv
