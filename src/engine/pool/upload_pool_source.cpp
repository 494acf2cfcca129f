#include "engine/pool/upload_pool_source.h"

#include <algorithm>

#include "engine/pool/upload_pool.h"
#include "engine/pool/upload_pool_thread.h"

namespace tv {

bool PoolEntrySource::start() {
  thread_.wait_read();
  pool_.take_turn(thread_);
  started_ = true;
  return true;
}

void PoolEntrySource::end_of_data() {
  end_reported_ = true;
  if (big_file_ && !nearly_reported_) {
    nearly_reported_ = true;
    pool_.nearly_done(thread_.number());
  }
  // While the turn is still ours: a file read whole in one go is past before the library
  // reports any progress, and then the next thread holds the turn.
  thread_.report_whole_file(size_);
  pool_.file_read(size_, true);
  pool_.finished_reading(thread_.number());
}

std::size_t PoolEntrySource::Read(char* dest, std::size_t n) {
  if (!started_) start();
  if (pool_.stopping()) {
    pool_.write_log("Thread " + std::to_string(thread_.number()) +
                    " is aborting its read op (path " + path_ + ")\n");
    return kReadAbort;
  }
  if (end_reported_) return 0;
  if (!stream_) stream_ = pool_.open_next_file();
  if (!stream_) {
    damaged_ = true;
    return kReadAbort;
  }
  // The whole chunk when the archive has it: its stream may stop short at a block's end.
  const std::size_t want = std::min(chunk_, n);
  std::size_t got = 0;
  int k = 0;
  do {
    k = stream_->Read(dest + got, static_cast<int>(want - got));
    if (k < 0) {
      damaged_ = true;
      return kReadAbort;
    }
    got += static_cast<std::size_t>(k);
    consumed_ += k;
  } while (k > 0 && got < want && consumed_ < size_);
  if (big_file_ && !nearly_reported_ && consumed_ + wake_ahead_ > size_) {
    nearly_reported_ = true;
    pool_.nearly_done(thread_.number());
  }
  if (k == 0 || consumed_ >= size_) {
    if (k == 0 && consumed_ != size_) {
      // The entry holds fewer bytes than its header promised.
      damaged_ = true;
      return kReadAbort;
    }
    end_of_data();
  }
  return got;
}

bool PoolEntrySource::finish() {
  if (!started_) start();
  if (pool_.stopping() || damaged_) return false;
  if (end_reported_) return true;
  if (!stream_) stream_ = pool_.open_next_file();
  if (!stream_ || consumed_ != size_) {
    damaged_ = true;
    return false;
  }
  end_of_data();
  return true;
}

}  // namespace tv
