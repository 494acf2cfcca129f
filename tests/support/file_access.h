#pragma once
// Whether a file or folder is for this user alone: mode 0600 (files) or 0700 (folders) on POSIX;
// on Windows an access list protected from inheritance with one entry, allowing this user.
// nullopt where the system cannot tell (wine hands every file an access list of its own).
#include <optional>
#include <string>

namespace tvtest {

std::optional<bool> private_to_user(const std::string& path);

}  // namespace tvtest
