#pragma once
// The package files sent as one archive and unpacked on the web server by our own script,
// instead of one FTP upload per file. Its steps: our walk of the files section; the script
// goes up and proves that it runs and that what PHP writes belongs to the FTP account; the
// archive goes up; the script lists it and the list must be ours exactly; then it unpacks in
// batches, each answered with what it wrote, which again must be ours. Every file and folder
// it reports goes into the creation journal at once. The script and the archive are removed
// at the end whatever happened.
//
// Until the first entry is unpacked every failure is a fall-back: the caller uploads file by
// file, and why() says why in one line for the log. After it a failure is an error.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/listeners.h"
#include "engine/unpack/unpack_script.h"
#include "transfer/ftp_client.h"

namespace tv {

class TaskControl;
class TaskEnv;
class archive;

struct ArchiveUploadSetup {
  TaskEnv* env = nullptr;                       // not owned
  TaskControl* control = nullptr;               // not owned
  EngineListener* listener = nullptr;           // statuses and the unpacking count; may be null
  CTransferListener* upload_progress = nullptr; // the archive's bytes; true from it stops
  bool server_perms = false;                    // the package leaves modes to the server
  bool chmod_works = false;                     // the account check found SITE CHMOD accepted
  bool zip = false;                             // the files section is ZIP, not tar.gz
  int connections = 1;                          // how many the archive may go up on at once
  // Entries per unpacking request; 0: a sixteenth of the package (1 to 500), so that the count
  // moves and Cancel is heard at least that often.
  int batch = 0;
};

// From this size on the archive goes up in parts, one per connection (at least
// kArchivePartMin each), which the script then joins: a host that limits each connection's
// rate then takes it as many times faster, while below it one part's round trips and the join
// cost about what the split would win.
inline constexpr int64_t kSplitArchiveAt = 8 << 20;
inline constexpr int64_t kArchivePartMin = 2 << 20;
// How many parts an archive of `length` bytes goes up in over `connections`.
int archive_parts(int64_t length, int connections);

class ArchiveUpload {
 public:
  enum class Outcome { done, fall_back, failed, stopped };

  explicit ArchiveUpload(ArchiveUploadSetup setup) : setup_(setup) {}
  // `reader`: the files section, open at its start; read to its end.
  Outcome run(archive& reader);
  // fall_back: why, one line; failed: the message for the user.
  const std::string& why() const { return why_; }
  // What our walk found: the whole section's bytes and its files.
  int64_t total_bytes() const { return walk_.bytes; }
  int file_count() const;

 private:
  Outcome fall_back(const std::string& why) {
    why_ = why;
    return Outcome::fall_back;
  }
  Outcome fail(const std::string& why);
  Outcome steps(archive& reader);
  bool put_script();
  bool owner_test();
  bool put_archive();
  bool put_parts(int parts);
  bool join_parts(int parts);
  bool list_matches();
  Outcome unpack();
  // One batch's entries into the journal, as reported.
  void journal(const UnpackReply& reply);
  void remove_ours();
  std::string work_folder_url() const;  // ends in "/"
  std::string work_url(const std::string& name) const;
  std::string shown_url(const std::string& name) const;
  bool get(const std::string& url, UnpackReply& reply);
  void status(Status code);

  ArchiveUploadSetup setup_;
  SettingsSnapshot s_;
  std::string token_;
  std::string why_;
  SectionWalk walk_;
  CFTPClient client_;
  int64_t unpacked_ = 0;  // entries the script has written
  std::size_t script_entry_ = 0, archive_entry_ = 0;
  bool script_up_ = false, archive_up_ = false, archive_journaled_ = false, probe_left_ = false;
  struct Part {
    std::size_t entry = 0;  // in the creation journal
    bool journaled = false;
  };
  std::vector<Part> parts_;
};

}  // namespace tv
