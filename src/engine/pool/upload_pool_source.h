#pragma once
// The data of one file for PutFile: read from the package archive only while its
// thread holds the reading turn.
#include <cstdint>
#include <string>

#include "transfer/ftp_client.h"

namespace tv {

class ArchiveStream;
class CFTPThread;
class UploadPool;

class PoolEntrySource : public CUploadSource {
 public:
  PoolEntrySource(UploadPool& pool, CFTPThread& thread, const std::string& path, int64_t size,
                  std::size_t chunk, int64_t wake_ahead, bool big_file)
      : pool_(pool), thread_(thread), path_(path), size_(size), chunk_(chunk),
        wake_ahead_(wake_ahead), big_file_(big_file) {}

  std::int64_t BytesConsumed() const override { return consumed_; }
  std::size_t Read(char* dest, std::size_t n) override;

  // After a successful STOR: the library stops calling Read once it has the declared size
  // (and never calls it for an empty file), so the entry is ended here. False when the
  // archive could not be read.
  bool finish();
  bool damaged() const { return damaged_; }
  bool reading_ended() const { return end_reported_; }

 private:
  bool start();
  void end_of_data();

  UploadPool& pool_;
  CFTPThread& thread_;
  std::string path_;
  int64_t size_;
  std::size_t chunk_;
  // The next thread may take its file once fewer bytes than this remain to be read.
  int64_t wake_ahead_;
  bool big_file_;
  bool started_ = false;
  ArchiveStream* stream_ = nullptr;
  int64_t consumed_ = 0;
  bool nearly_reported_ = false;
  bool end_reported_ = false;
  bool damaged_ = false;
};

}  // namespace tv
