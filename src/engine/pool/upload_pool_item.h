#pragma once
// One file or folder of an upload pool job, and how delete and permissions jobs are
// split into waves.
#include <cstdint>
#include <string>
#include <vector>

#include "state/install_settings.h"

namespace tv {

struct WorkItem {
  InstallSettings account;  // its account URL is ftp_login_dir_url(account)
  std::string path;         // relative to the account's FTP folder; a folder ends in "/"
  std::string mode;         // octal digits as the package gives them, e.g. "755"
  bool custom = false;      // the package author set this permission on purpose
  int64_t size = 0;         // 0 for folders

  bool is_folder() const { return !path.empty() && path.back() == '/'; }
};

// The account's folder URL, always ending in "/" (an FTP folder is kept without one), so
// that the item's path can be appended.
inline std::string account_folder_url(const InstallSettings& account) {
  std::string url = ftp_login_dir_url(account);
  if (url.back() != '/') url += '/';
  return url;
}

// The wave (0, 1, ...) of each item: a folder runs only after every other item below it,
// so files and inner folders go first. A folder's wave is one more than the highest wave
// below it; files and empty folders are in wave 0. Sorting once keeps each folder's items
// together, so planning 20,000 items takes milliseconds.
std::vector<int> plan_waves(const std::vector<WorkItem>& items);

}  // namespace tv
