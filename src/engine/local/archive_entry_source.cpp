/*
 * Adapts a format-specific archive reader to the EntrySource calls: open, then next with read or
 * skip for each entry, then close. The reader is made once in the constructor; without one, open
 * fails and damage names the unknown format. pending_ tells next whether it must first move the
 * reader past the current entry's data.
 */
#include "engine/local/archive_entry_source.h"

#include <climits>

namespace tv {

ArchiveEntrySource::ArchiveEntrySource(const SectionTable& table, int format_code)
    : table_(table), reader_(make_reader(format_code)) {}

const std::string& ArchiveEntrySource::refusal() const {
  static const std::string none;
  return reader_ ? reader_->refusal() : none;
}

std::string ArchiveEntrySource::damage() const {
  return reader_ ? reader_->damage() : std::string(kUnknownFilesFormat);
}

bool ArchiveEntrySource::open() {
  if (!reader_) return false;
  pending_ = false;
  open_ = reader_->OpenSection(table_.path, table_.files_offset, table_.files_length);
  return open_;
}

EntrySource::Next ArchiveEntrySource::next(SourceEntry& entry) {
  if (!open_) return Next::error;
  if (pending_ && !skip()) return Next::error;
  current_.clear();
  // NextEntry gives false both at the end and on a fault, so failed() tells them apart.
  if (!reader_->NextEntry(current_)) return reader_->failed() ? Next::error : Next::end;
  entry.name = current_.name;
  entry.size = current_.size;
  entry.is_special = current_.is_special();
  pending_ = true;
  return Next::entry;
}

bool ArchiveEntrySource::skip() {
  if (!pending_) return true;
  pending_ = false;
  return reader_->SkipEntry(current_);
}

std::ptrdiff_t ArchiveEntrySource::read(char* buf, std::size_t size) {
  ArchiveStream* s = reader_->EntryStream();
  if (!s) return -1;
  // Read takes an int: a larger request is cut to INT_MAX and comes back as a short count.
  const int n = s->Read(buf, static_cast<int>(size > INT_MAX ? INT_MAX : size));
  if (n == 0) pending_ = false;
  return n < 0 ? -1 : n;
}

void ArchiveEntrySource::close() {
  if (open_) reader_->CloseSection();
  open_ = false;
  pending_ = false;
}

}  // namespace tv
