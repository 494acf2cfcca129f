#pragma once
// The downloaded loader archive: kept in a private temporary folder, every entry checked before
// anything of it is written or uploaded. It comes from the network, so an entry may only land
// below the loader folder: no "..", no absolute name, no link, device or fifo.
#include <cstdint>
#include <memory>
#include <string>

#include "package/archive.h"

namespace tv {

inline constexpr const char* kLoaderCopyName = "vel-trax-loaders.tar.gz";
// A loader archive is a few megabytes; an announced size beyond this is not believed.
inline constexpr long long kMaxLoaderArchive = 64ll << 20;
// What its entries may add up to once unpacked; more is a compression bomb, not a loader.
inline constexpr int64_t kMaxLoaderUnpacked = 256ll << 20;

// Empty when the entry may be written below the package folder, else why not.
std::string loader_entry_refusal(const ArchiveEntry& entry);

class LoaderArchive {
 public:
  LoaderArchive() = default;
  ~LoaderArchive();  // removes the local copy and its folder
  LoaderArchive(const LoaderArchive&) = delete;
  LoaderArchive& operator=(const LoaderArchive&) = delete;

  // Writes the bytes to "vel-trax-loaders.tar.gz" in a new private temporary folder.
  bool save(const std::string& bytes);
  const std::string& path() const { return path_; }

  // Reads every entry header; false with the reason when the archive cannot be read or an
  // entry is refused, or when the entries add up to more than `max_total` bytes. `total`
  // receives the sum of the entry sizes.
  bool check(std::string& reason, int64_t* total = nullptr,
             int64_t max_total = kMaxLoaderUnpacked);

  // Walking the entries (one walk at a time).
  bool open();
  bool next(ArchiveEntry& entry);
  ArchiveStream* stream();
  void close();

 private:
  std::string folder_;
  std::string path_;
  int64_t size_ = 0;
  std::unique_ptr<archive> reader_;
};

}  // namespace tv
