#pragma once
// The package-files section, read through the package's archive readers.
#include <memory>

#include "engine/local/entry_source.h"
#include "package/archive.h"
#include "package/section_table.h"

namespace tv {

class ArchiveEntrySource : public EntrySource {
 public:
  // format_code as probe_files_format gives it; an unknown format reads as damage.
  ArchiveEntrySource(const SectionTable& table, int format_code);
  const std::string& refusal() const;
  std::string damage() const override;

  bool open() override;
  Next next(SourceEntry& entry) override;
  bool skip() override;
  std::ptrdiff_t read(char* buf, std::size_t size) override;
  void close() override;

 private:
  const SectionTable& table_;
  std::unique_ptr<archive> reader_;
  ArchiveEntry current_;
  bool pending_ = false;  // the current entry's data has not been read to its end
  bool open_ = false;
};

}  // namespace tv
