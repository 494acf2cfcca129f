#pragma once
// Whether a file or folder is for this user alone: mode 0600 (files) or 0700 (folders) on POSIX;
// on Windows an access list protected from inheritance with one entry, allowing this user.
// nullopt where the system cannot tell (wine hands every file an access list of its own).
#include <optional>
#include <string>

namespace tvtest {

std::optional<bool> private_to_user(const std::string& path);

// The mode bits (07777) of a file or folder the test servers wrote, as the Linux side sees
// them (under wine the broker looks); -1 when there is none.
int server_file_mode(const std::string& path);

// `path` as the test servers (Linux programs) name it, for paths written into their scripts;
// the same path but under wine.
std::string server_path(const std::string& path);

// A symbolic link at `link` to `target` (a relative target stays relative), made on the Linux
// side, since wine makes none; throws when it cannot be made.
void server_symlink(const std::string& target, const std::string& link);

// Removes the tree at `path` on the Linux side (under wine, where a test may have planted links
// in it through server_symlink); false when the caller must remove it itself.
bool server_remove_tree(const std::string& path);

}  // namespace tvtest
