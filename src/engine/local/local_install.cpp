/*
 * Unpacks the package section into a local folder in two passes over the same source: the first
 * skips through the entries to add up sizes and count, the second writes them. The journal tells
 * which folders and files were already created, so a repeated run passes over those. Entries left
 * from other settings are handled before unpacking: deleted if the user agrees, forgotten either
 * way. Failures go to the listener, while a stop through the task control returns false without a
 * message.
 */
#include "engine/local/local_install.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include <set>
#include <vector>

#include "engine/model/entry_path.h"
#include "engine/model/installation_chain_messages.h"
#include "platform/file_io.h"
#include "platform/translate.h"

namespace tv {

namespace {

const char* kUnreadable = "Unable to read the package archive.";

// Creates one folder; an existing plain folder is fine, a link or a file in its place is not.
int make_one_folder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (make_folder(path)) return 0;
  // Saved at once, because path_kind below may change errno.
  const int err = errno;
  if (err != EEXIST) return err;
  switch (path_kind(path)) {
    case PathKind::folder: return 0;
    case PathKind::missing: return ENOENT;
    default: return ENOTDIR;
  }
}

bool ask_settings_changed(TaskControl& control, LocalInstallListener& listener) {
  listener.OnError(tr("Settings changed.\n") +
                       tr("Delete installation files created with previous settings?"),
                   true);
  // Any answer but 2 (answer_cancel) counts as consent to delete.
  return control.wait_answer() != 2;
}

class Unpacker {
 public:
  // target_folder ends the path in "/", so the relative names below can simply be appended to
  // target_.
  explicit Unpacker(LocalInstallJob& job)
      : job_(job), target_(target_folder(job.settings.local_dir)) {}

  bool run() {
    // An error met while counting ends the run before a file or folder is made.
    if (!count_entries()) return false;
    if (!open_section()) return false;
    bool ok = true;
    SourceEntry e;
    for (;;) {
      const auto r = job_.source.next(e);
      if (r == EntrySource::Next::end) break;
      if (r == EntrySource::Next::error) {
        ok = package_error("Error in archive::NextEntry \n");
        break;
      }
      if (!unpack_entry(e)) {
        ok = false;
        break;
      }
    }
    job_.source.close();
    return ok;
  }

 private:
  bool open_section() {
    if (job_.source.open()) return true;
    return package_error("Error in archive::OpenSection \n");
  }

  bool package_error(const std::string& log_line) {
    job_.control.log(log_line);
    // A damage text means the section itself is bad, which goes out as OnDamaged; an empty one
    // gives the general read error.
    if (const std::string damage = job_.source.damage(); !damage.empty()) {
      job_.control.log("The package files are damaged: " + damage + "\n");
      job_.listener.OnDamaged(package_damaged_message());
      return false;
    }
    job_.listener.OnError(tr(kUnreadable), false);
    return false;
  }

  bool count_entries() {
    if (!open_section()) return false;
    SourceEntry e;
    EntrySource::Next r;
    while ((r = job_.source.next(e)) == EntrySource::Next::entry) {
      total_ += e.size;
      ++count_;
      if (!job_.source.skip()) {
        r = EntrySource::Next::error;
        break;
      }
    }
    job_.source.close();
    if (r == EntrySource::Next::error) return package_error("Error in archive::NextEntry \n");
    // Set only after a complete count, so a failed first pass leaves the caller's value alone.
    if (job_.overall_total) *job_.overall_total = total_;
    return true;
  }

  bool refuse(const SourceEntry& e, const std::string& why) {
    job_.control.log("Refusing package entry \"" + e.name + "\": " + why + "\n");
    job_.listener.OnError(tr(kUnreadable), false);
    return false;
  }

  bool system_error(const char* message, int err) {
    job_.listener.OnError(tr(message) + std::strerror(err), false);
    return false;
  }

  bool unpack_entry(const SourceEntry& e) {
    // The raw name is checked before relative_entry_name rewrites its first folder, which could
    // hide a leading ".." from the check.
    if (auto why = refuse_reason(e.name); !why.empty()) return refuse(e, why);
    if (e.is_special) return refuse(e, "not a plain file or folder");
    const std::string rel = relative_entry_name(e.name, job_.settings.package_folder_name);
    if (!make_folders(rel)) return false;
    // With an empty package folder name, "app/" becomes "", the target itself. Neither that nor a
    // folder entry has a file to write; the source's next call moves past any data.
    if (rel.empty() || rel.back() == '/') return true;
    return write_file(e, rel);
  }

  bool make_folders(const std::string& rel) {
    // Walks the slashes from left to right, so parents come before children: "a/b/c.txt" gives
    // "a/" and then "a/b/", and leaves the file name alone.
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
      const std::string prefix = rel.substr(0, slash + 1);
      // Many files share folders; each prefix is looked up in the journal and created at most once
      // a run.
      if (!handled_.insert(prefix).second) continue;
      const std::string path = target_ + prefix;
      if (job_.journal.was_created(kKindLocal, path)) continue;
      if (!job_.control.keep_going()) return false;
      if (const int err = make_one_folder(path); err != 0)
        return system_error("The following error occured when creating a package folder:\n", err);
      // A folder is complete once made, so it is added and marked done in one go, unlike a file.
      job_.journal.mark_done(job_.journal.add(kKindLocal, false, path, job_.settings, 0));
    }
    return true;
  }

  bool write_file(const SourceEntry& e, const std::string& rel) {
    const std::string path = target_ + rel;
    if (job_.journal.was_created(kKindLocal, path)) {
      // The full size counts as done, or the overall progress would end short of total_, which
      // includes this entry.
      done_ += e.size;
      return job_.source.skip() || package_error("Error in archive::SkipEntry \n");
    }
    // Added before the file is opened and marked done only after it is closed, so an interrupted
    // write leaves an entry that was never marked.
    const size_t index = job_.journal.add(kKindLocal, true, path, job_.settings, e.size);
    // Never through a link planted in the target.
    const int fd = open_for_writing(path, WriteOpen::truncate, false);
    if (fd < 0)
      return system_error(
          "The following error occured while trying to write a package file to disk:\n", errno);
    const size_t slash = rel.rfind('/');
    const std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
    int64_t file_done = 0;
    bool ok = true;
    for (;;) {
      const std::ptrdiff_t n = job_.source.read(buf_, sizeof buf_);
      if (n == 0) break;
      if (n < 0) {
        ok = package_error("Error in archive::EntryStream \n");
        break;
      }
      if (!write_all(fd, buf_, static_cast<size_t>(n))) {
        ok = system_error(
            "The following error occured while trying to write a package file to disk:\n", errno);
        break;
      }
      file_done += n;
      done_ += n;
      // A stop takes effect between chunks of at most kLocalChunk bytes. The part already written
      // stays on disk.
      if (!job_.control.keep_going()) {
        ok = false;
        break;
      }
      job_.listener.OnProgress(file_done, done_, e.size, total_, base, file_index_,
                               static_cast<int>(count_));
    }
    // Closed on every path out of the loop. A close failure is reported only if nothing failed
    // before, so the user gets one message and the first cause.
    if (!close_file(fd) && ok)
      ok = system_error("The following error occured while trying to write a package file to disk:\n", errno);
    if (!ok) return false;
    job_.journal.mark_done(index);
    ++file_index_;
    return true;
  }

  LocalInstallJob& job_;
  const std::string target_;
  std::set<std::string> handled_;
  int64_t total_ = 0;
  int64_t count_ = 0;
  int64_t done_ = 0;
  int file_index_ = 0;
  char buf_[kLocalChunk];
};

}  // namespace

void delete_local_entries_made_elsewhere(CreationJournal& journal, const InstallSettings& settings,
                                         TaskControl& control) {
  std::vector<JournalEntry> all;
  journal.entries_of_kind(kKindLocal, all);
  // Points into all, which must not grow or shrink while these pointers are in use.
  std::vector<const JournalEntry*> old;
  for (const auto& e : all)
    if (!same_target(kKindLocal, e.settings, settings)) old.push_back(&e);
  // Files go first so that folders can be empty when their turn comes. Reverse order takes
  // children before parents: with "a/", "a/b/" and "a/b/f" added in that order, f goes first, then
  // "a/b/", then "a/". A failed deletion is logged and the rest goes on.
  for (bool files : {true, false})
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
      const JournalEntry& e = **it;
      if (e.is_file != files) continue;
      control.log("Deleting : " + e.path + "\n");
      if (!(files ? remove_file(e.path) : remove_folder(e.path))) control.log("Error deleting " + e.path + ": " + std::strerror(errno) + "\n");
    }
}

bool install_local(LocalInstallJob& job) {
  if (job.journal.settings_changed(kKindLocal, job.settings)) {
    if (ask_settings_changed(job.control, job.listener))
      delete_local_entries_made_elsewhere(job.journal, job.settings, job.control);
    // Done even when the user keeps the files, so the journal no longer holds entries for the
    // other target.
    job.journal.forget_entries_made_elsewhere(kKindLocal, job.settings);
    if (!job.control.keep_going()) return false;
  }
  Unpacker unpacker(job);
  return unpacker.run();
}

}  // namespace tv
