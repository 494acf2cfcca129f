#pragma once
// Our unpacking script on the web server: its names, its text for one run, the requests it
// answers and how its replies read. The script itself is unpack_script.php beside this file.
#include <cstdint>
#include <string>
#include <vector>

#include "state/install_settings.h"

namespace tv {

class archive;

// 128 random bits as 32 lowercase hex digits, from the system's cryptographic source; empty
// when that source fails (then the fast way is not taken).
std::string new_unpack_token();
// "tarvolo-unpack-<token>.php" and "tarvolo-files-<token>.tar.gz" (".zip" for a ZIP files
// section), both in the work folder; the probe file the script writes is
// "tarvolo-owner-<token>.txt" there.
std::string unpack_script_name(const std::string& token);
std::string unpack_archive_name(const std::string& token, bool zip = false);
std::string unpack_probe_name(const std::string& token);
// Part `index` of an archive sent in parts: the archive's name + ".part<index>".
std::string unpack_part_name(const std::string& token, bool zip, int index);
// The script's PHP text for this token and archive form.
std::string unpack_script_text(const std::string& token, bool zip = false);

// Script address + "?token=...&step=..." (+ "&from=N&max=K" for unpack; server_perms leaves
// the modes the package does not insist on to the server).
std::string unpack_request_url(const SettingsSnapshot& s, const std::string& token,
                               const std::string& step);
// `at`: the NEXT line's place of entry `from` (0 for the first batch).
std::string unpack_batch_url(const SettingsSnapshot& s, const std::string& token, int64_t from,
                             int64_t at, int max, bool server_perms);

// One entry of the archive as the script or our own walk sees it; path below the package
// folder, "/" separators.
struct UnpackEntry {
  bool folder = false;
  bool created = false;  // the script made it in this request
  int64_t size = 0;
  uint32_t crc = 0;
  std::string path;
  bool operator==(const UnpackEntry& o) const {
    return folder == o.folder && size == o.size && crc == o.crc && path == o.path;
  }
};

struct UnpackReply {
  enum class End { missing, next, end, error };
  std::vector<UnpackEntry> entries;     // the archive's entries, in order
  std::vector<std::string> parents;     // folders made on the way ("P" lines)
  End end = End::missing;               // missing: cut off, or not our script's answer
  int64_t next = 0;                     // NEXT: where the next batch starts; END: the count
  int64_t next_at = 0;                  // NEXT: that entry's place in the unpacked stream
  std::string error;                    // ERR: the script's reason
};
UnpackReply parse_unpack_reply(const std::string& body);

// Our walk of the files section (already open): every entry the script will report, in
// archive order, with the size and CRC-32 of its bytes, and for each its index in the archive
// (the top folder, which is the package folder itself, is counted but not listed). False,
// with `why`, when the section cannot be read or holds what the script would refuse.
struct SectionWalk {
  std::vector<UnpackEntry> entries;
  std::vector<int64_t> index;  // archive index of entries[i]
  int64_t archive_entries = 0;
  int64_t bytes = 0;
};
bool walk_files_section(archive& reader, SectionWalk& out, std::string& why);

// Empty when `theirs` is exactly ours[first..first+theirs.size()), else what differs.
std::string first_difference(const std::vector<UnpackEntry>& ours, std::size_t first,
                             const std::vector<UnpackEntry>& theirs);

}  // namespace tv
