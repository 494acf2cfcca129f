/*
 * Builds the names, text and request URLs of the unpacking script, parses its line-based replies
 * and produces the local list they are compared with. One token ties the remote names together and
 * is also written into the script and sent with each request. walk_files_section() and
 * parse_unpack_reply() both yield UnpackEntry lists, from the package and from the server, and
 * first_difference() compares them position by position, so both sides must keep archive order.
 */
#include "engine/unpack/unpack_script.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <cstdio>
#include <sstream>

#include "package/archive.h"
#include "package/safe_path.h"
#include "state/install_settings.h"
#include "transfer/encoders.h"

namespace tv {

extern const char* const kUnpackScriptTemplate;  // generated from unpack_script.php

namespace {

constexpr const char* kTokenMark = "__TARVOLO_TOKEN__";
constexpr const char* kFormMark = "__TARVOLO_FORM__";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2F" becomes 2 * 16 + 15 = 47, a slash. A '%' without two hex digits after it fails the whole
// text, and out then holds only the part decoded so far. A '+' stays a plus sign.
bool percent_decode(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Digits only, so a sign or a blank fails. The limit of 18 digits keeps the sum within int64_t,
// whose largest value has 19 digits.
bool parse_number(const std::string& text, int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

bool parse_crc(const std::string& text, uint32_t& out) {
  if (text.size() != 8) return false;
  out = 0;
  for (char c : text) {
    const int v = hex_value(c);
    if (v < 0) return false;
    out = out * 16 + static_cast<uint32_t>(v);
  }
  return true;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

std::string describe(const UnpackEntry& e) {
  if (e.folder) return "folder " + e.path;
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(e.crc));
  return "file " + e.path + " (" + std::to_string(e.size) + " bytes, CRC-32 " + crc + ")";
}

}  // namespace

// 16 random bytes become 32 lowercase hex digits, a byte 0xa7 giving "a7", so the token needs no
// escaping in file names or URLs. An empty result means that the random generator failed; steps()
// then falls back.
std::string new_unpack_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string unpack_script_name(const std::string& token) { return "tarvolo-unpack-" + token + ".php"; }
std::string unpack_archive_name(const std::string& token, bool zip) {
  return "tarvolo-files-" + token + (zip ? ".zip" : ".tar.gz");
}
std::string unpack_probe_name(const std::string& token) { return "tarvolo-owner-" + token + ".txt"; }
std::string unpack_part_name(const std::string& token, bool zip, int index) {
  return unpack_archive_name(token, zip) + ".part" + std::to_string(index);
}

// Replaces every occurrence of both marks. The search resumes at the start of the inserted value,
// which ends only because neither a token nor the archive form contains a mark.
std::string unpack_script_text(const std::string& token, bool zip) {
  std::string text = kUnpackScriptTemplate;
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{kTokenMark, token},
                                    {kFormMark, zip ? "zip" : "tar.gz"}})
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), value);
  return text;
}

std::string unpack_request_url(const SettingsSnapshot& s, const std::string& token,
                               const std::string& step) {
  return web_base_url(s) + spaces_to_20(s.work_path) + "/" + unpack_script_name(token) +
         "?token=" + token + "&step=" + step;
}

std::string unpack_batch_url(const SettingsSnapshot& s, const std::string& token, int64_t from,
                             int64_t at, int max, bool server_perms) {
  return unpack_request_url(s, token, "unpack") + "&from=" + std::to_string(from) +
         (at > 0 ? "&at=" + std::to_string(at) : std::string()) + "&max=" + std::to_string(max) +
         (server_perms ? "&perms=server" : "");
}

// A reply counts as complete only if its last line is NEXT, END or ERR; an unknown or malformed
// line, or anything after the closing one, sets End::missing. Lines read before that point stay in
// the reply, because unpack() journals them even from a broken answer. "ERR disk full" gives the
// error "disk full".
UnpackReply parse_unpack_reply(const std::string& body) {
  UnpackReply reply;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    if (reply.end != UnpackReply::End::missing) {
      // Nothing may follow the last line: a reply that goes on is not our script's.
      reply.end = UnpackReply::End::missing;
      return reply;
    }
    if (line.rfind("ERR", 0) == 0) {
      reply.end = UnpackReply::End::error;
      reply.error = line.size() > 4 ? line.substr(4) : "";
      continue;
    }
    const std::vector<std::string> f = fields(line);
    UnpackEntry e;
    bool ok = false;
    if (f.size() == 3 && f[0] == "NEXT") {
      ok = parse_number(f[1], reply.next) && parse_number(f[2], reply.next_at);
      reply.end = UnpackReply::End::next;
    } else if (f.size() == 2 && f[0] == "END") {
      ok = parse_number(f[1], reply.next);
      reply.end = UnpackReply::End::end;
    } else if (f.size() == 2 && f[0] == "P") {
      std::string path;
      ok = percent_decode(f[1], path);
      reply.parents.push_back(path);
    } else if (f.size() == 3 && f[0] == "D" && (f[1] == "0" || f[1] == "1")) {
      e.folder = true;
      e.created = f[1] == "1";
      ok = percent_decode(f[2], e.path);
      reply.entries.push_back(e);
    } else if (f.size() == 5 && f[0] == "F" && (f[1] == "0" || f[1] == "1")) {
      e.created = f[1] == "1";
      ok = parse_number(f[2], e.size) && parse_crc(f[3], e.crc) && percent_decode(f[4], e.path);
      reply.entries.push_back(e);
    }
    if (!ok) {
      reply.end = UnpackReply::End::missing;
      return reply;
    }
  }
  return reply;
}

// Strips the top folder from each name but keeps the entry's archive position. "pkg/", "pkg/a.txt"
// and "pkg/b/" give archive_entries 3, the paths "a.txt" and "b", and index {1, 2}. A file with no
// folder above it is refused, since it would have no path left.
bool walk_files_section(archive& reader, SectionWalk& out, std::string& why) {
  out = SectionWalk{};
  ArchiveEntry e;
  std::vector<char> buffer(64 * 1024);
  while (reader.NextEntry(e)) {
    const std::string name = e.name;
    const std::string reason = unsafe_name_reason(name);
    if (!reason.empty()) {
      why = "entry \"" + name + "\": " + reason;
      return false;
    }
    const int64_t index = out.archive_entries++;
    if (e.is_special()) {
      why = "entry \"" + name + "\" is not a file or folder";
      return false;
    }
    const bool folder = e.is_folder();
    const std::size_t slash = name.find('/');
    std::string rel = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    if (!rel.empty() && rel.back() == '/') rel.pop_back();
    if (rel.empty()) {
      if (!folder) {
        why = "file \"" + name + "\" is outside the package's top folder";
        return false;
      }
      if (!reader.SkipEntry(e)) break;
      continue;
    }
    UnpackEntry entry;
    entry.folder = folder;
    entry.path = rel;
    if (!folder) {
      ArchiveStream* stream = reader.EntryStream();
      // This is zlib's starting value, so an empty file ends with size 0 and CRC 0.
      uLong crc = crc32(0L, Z_NULL, 0);
      int64_t size = 0;
      for (int n; stream && (n = stream->Read(buffer.data(), int(buffer.size()))) != 0;) {
        if (n < 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(n));
        size += n;
      }
      entry.size = size;
      entry.crc = static_cast<uint32_t>(crc);
      out.bytes += size;
    } else if (!reader.SkipEntry(e)) {
      break;
    }
    out.entries.push_back(std::move(entry));
    out.index.push_back(index);
  }
  // The loop ends in the same way at the archive's end and after a read error; only failed() tells
  // whether the list is whole.
  if (reader.failed()) {
    why = !reader.damage().empty() ? reader.damage() : reader.refusal();
    return false;
  }
  return true;
}

// ours is compared from position first on. With 5 entries of ours, first 3 and 3 reported, the
// third maps to position 5 and is one too many. Fewer reported entries are no difference, because
// a batch covers only a stretch of the list; callers check the total themselves.
std::string first_difference(const std::vector<UnpackEntry>& ours, std::size_t first,
                             const std::vector<UnpackEntry>& theirs) {
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    if (first + i >= ours.size()) return "the server has more entries than the package: " + describe(theirs[i]);
    const UnpackEntry& mine = ours[first + i];
    if (!(mine == theirs[i]))
      return "the server has " + describe(theirs[i]) + " where the package has " + describe(mine);
  }
  return {};
}

}  // namespace tv
