/*
 * Keeps a downloaded loader archive on disk and walks its entries. The order is save(), then
 * check(), then open() with next() and stream() for the real walk; check() makes a full pass of
 * its own and leaves the reader closed. The destructor closes the reader before it deletes the
 * file and then the folder.
 */
#include "engine/loaders/loader_archive.h"
#include "platform/files.h"

#include <cstdlib>
#include <cstring>

#include "engine/loaders/loader_requests.h"
#include "package/safe_path.h"

namespace tv {

std::string loader_entry_refusal(const ArchiveEntry& entry) {
  std::string name = entry.name;
  if (entry.is_special()) return "not a plain file or folder: " + name;
  while (!name.empty() && name.back() == '/') name.pop_back();
  if (const std::string why = unsafe_name_reason(name); !why.empty()) return why + ": " + name;
  const std::string folder = kLoaderFolder;
  // The slash is part of the comparison: "veltrax/a.php" passes, while "veltrax2/a.php" is
  // refused.
  if (name != folder && name.rfind(folder + "/", 0) != 0)
    return "outside the loader folder: " + name;
  return {};
}

LoaderArchive::~LoaderArchive() {
  close();
  if (!path_.empty()) remove_file(path_);
  if (!folder_.empty()) remove_folder(folder_);
}

bool LoaderArchive::save(const std::string& bytes) {
  // A fixed name in a shared temporary folder could be planted beforehand; a folder of our
  // own cannot.
  folder_ = make_unique_folder(temp_folder(), "tarvolo-loader-");
  if (folder_.empty()) return false;
  const std::string path = folder_ + "/" + kLoaderCopyName;
  const int fd = open_for_writing(path, WriteOpen::create_new, true);
  if (fd < 0) return false;
  // Set only once the file exists, and before writing, so the destructor also removes a
  // half-written copy.
  path_ = path;
  size_ = static_cast<int64_t>(bytes.size());
  return write_all_and_close(fd, bytes.data(), bytes.size());
}

bool LoaderArchive::open() {
  close();
  reader_ = make_tar_reader();
  if (!reader_->OpenSection(path_, 0, size_)) {
    reader_.reset();
    return false;
  }
  return true;
}

// False means the end, a damaged archive or no open reader; check() asks failed() to tell damage
// from a normal end.
bool LoaderArchive::next(ArchiveEntry& entry) { return reader_ && reader_->NextEntry(entry); }

ArchiveStream* LoaderArchive::stream() { return reader_ ? reader_->EntryStream() : nullptr; }

void LoaderArchive::close() {
  if (reader_) reader_->CloseSection();
  reader_.reset();
}

bool LoaderArchive::check(std::string& reason, int64_t* total, int64_t max_total) {
  if (path_.empty() || !open()) {
    reason = "the archive cannot be opened";
    return false;
  }
  int64_t sum = 0;
  int entries = 0;
  ArchiveEntry e;
  bool ok = true;
  while (next(e)) {
    ++entries;
    if (reason = loader_entry_refusal(e); !reason.empty()) {
      ok = false;
      break;
    }
    sum += e.size;
    // Tested after each entry, so the pass stops at the first one that exceeds the limit.
    if (sum > max_total) {
      reason = "the entries unpack to more than " + std::to_string(max_total) + " bytes";
      ok = false;
      break;
    }
  }
  if (ok && reader_->failed()) {
    reason = reader_->refusal().empty() ? "the archive is damaged: " + reader_->damage() : reader_->refusal();
    ok = false;
  }
  if (ok && entries == 0) {
    reason = "the archive holds no entries";
    ok = false;
  }
  close();
  // The caller's total stays untouched when the archive is refused.
  if (ok && total) *total = sum;
  return ok;
}

}  // namespace tv
