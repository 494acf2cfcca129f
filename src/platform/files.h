#pragma once
// Files and folders by name, the same on every system. Names are UTF-8; on Windows they
// become wide characters at the system call, and "/" and "\" both separate. Descriptors are
// the C runtime's (write_all, close_file), always binary and never inherited by children.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tv {

// The length of an absolute path's root ("/"; on Windows "C:/" or "//server/share/", either
// separator), 0 when the path is not absolute here (on Windows "/x" names no drive).
std::size_t absolute_root_length(const std::string& path);
// The same rules for Windows paths, on every system (they are tested everywhere).
std::size_t windows_root_length(const std::string& path);

// What is at a path. The link itself is looked at, never where it points (on Windows a
// junction or symbolic link is a link).
enum class PathKind { missing, file, folder, link, other };
PathKind path_kind(const std::string& path);
// The same, following a link at the end (the installation executable the user named).
PathKind followed_path_kind(const std::string& path);
// Size of a regular file (links followed); nothing when it is not one.
std::optional<std::uint64_t> file_size(const std::string& path);

// Makes one folder (`mode` before the umask on POSIX; Windows has no modes). False with errno;
// EEXIST when something is already there.
bool make_folder(const std::string& path, int mode = 0755);
// Makes a folder only this user may enter (0700; on Windows an access list for the user alone).
bool make_private_folder(const std::string& path);
bool remove_file(const std::string& path);
bool remove_folder(const std::string& path);
// Moves `from` over `to`, replacing a file there in one step.
bool replace_file(const std::string& from, const std::string& to);
// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> folder_names(const std::string& path);

enum class WriteOpen {
  truncate,   // created or emptied
  create_new, // must not exist yet
  append_new, // must not exist yet; every write goes to the end
};
// Opens for writing without following a link at the end of the path (a link there is refused,
// and so is anything that is not a regular file). `private_file`: readable by this user
// alone (0600), else 0644. -1 with errno.
int open_for_writing(const std::string& path, WriteOpen how, bool private_file);
// Opens for reading; with `no_follow` a link at the end is refused. -1 with errno.
int open_for_reading(const std::string& path, bool no_follow = false);
// A C stream on a path (fopen's modes; "b" is implied on Windows).
std::FILE* open_stream(const std::string& path, const char* mode);
// The whole content of a file (links followed); false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& out);
// Reads up to `size` bytes at `offset` without moving the file position, safe from several
// threads on one descriptor. -1 on an error.
long long read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// The size of an open file; -1 on an error.
long long open_file_size(int fd);
bool sync_file(int fd);
bool close_file(int fd);

// The system's folder for temporary files, ending in a separator.
std::string temp_folder();
// A new private folder under `parent` named `prefix` plus random characters; its path
// (no trailing separator), or empty with errno.
std::string make_unique_folder(const std::string& parent, const std::string& prefix);
// A new private file `folder/prefix<random><suffix>`, open for writing; -1 with errno.
int make_unique_file(const std::string& folder, const std::string& prefix, const std::string& suffix,
                     std::string& path);

// This process's number, for names that other runs must not share.
long process_id();

// Writes a time of day as local time (localtime_r / localtime_s).
struct LocalTime { int year, month, day, hour, minute, second; };
LocalTime local_time(std::int64_t seconds_since_epoch);

// Why a single name component cannot be a file name on Windows, or empty when it can: reserved
// device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension), a trailing dot or
// space, and the characters Windows keeps for itself (: * ? " < > | and control characters).
// Pure text rules, the same on every system, so that they are tested everywhere.
std::string windows_name_reason(const std::string& component);
// windows_name_reason on Windows; always empty elsewhere.
std::string system_name_reason(const std::string& component);

}  // namespace tv
