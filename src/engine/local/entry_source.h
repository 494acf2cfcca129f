#pragma once
// A package-files section read entry by entry: the part of the archive readers install_local uses.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tv {

struct SourceEntry {
  std::string name;  // "/" separators; a folder ends in "/"
  int64_t size = 0;
  // Links, devices and fifos: never written.
  bool is_special = false;
};

class EntrySource {
 public:
  enum class Next { entry, end, error };
  virtual ~EntrySource() = default;
  virtual bool open() = 0;
  // Moves past whatever of the previous entry was not read.
  virtual Next next(SourceEntry& entry) = 0;
  virtual bool skip() = 0;
  // Bytes read into buf (0 at the entry's end), or -1 on a damaged stream.
  virtual std::ptrdiff_t read(char* buf, std::size_t size) = 0;
  virtual void close() = 0;
  // What is damaged and where, once next, skip or read failed because the section is damaged.
  virtual std::string damage() const { return {}; }
};

}  // namespace tv
