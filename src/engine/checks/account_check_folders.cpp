// check_account: the package, work and tmp folders, the chmod quoting discovery and the
// utility files, on the FTP server or in the local folder.

#include <cerrno>
#include "platform/files.h"
#include <cstring>

#include "engine/checks/account_check.h"
#include "engine/run/task_env.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "state/installer_log.h"
#include "platform/file_io.h"
#include "platform/translate.h"
#include "transfer/encoders.h"
#include "transfer/transfer_switches.h"

namespace tv {

namespace {

std::string system_error() { return std::strerror(errno); }

}  // namespace

bool write_local_file(const std::string& path, const std::string& data) {
  const int fd = open_for_writing(path, WriteOpen::truncate, false);
  if (fd < 0) return false;
  const bool ok = write_all(fd, data);
  const int saved = errno;
  close_file(fd);
  errno = saved;
  return ok;
}

bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string AccountCheck::local_path(const std::string& relative) const {
  std::string base = s_.local_dir;
  if (!base.empty() && base.back() != '/') base += '/';
  return base + relative;
}

void AccountCheck::add_folder(const std::string& path, bool temporary) {
  env_.created_folders.add(CreatedItem{s_, path, temporary, true});
}

void AccountCheck::add_file(const std::string& path) {
  env_.created_files.add(CreatedItem{s_, path, true, true});
}

bool AccountCheck::create_folders(std::string& text) {
  const bool ok = s_.remote ? create_remote_folders(text) : create_local_folders(text);
  if (ok) control_.state().found_work_folders_created(true);
  return ok;
}

bool AccountCheck::create_remote_folders(std::string& text) {
  const std::string& package = s_.package_folder_name;
  const std::string tmp = s_.work_path + "/tmp";
  if (!package.empty()) {
    log("Creating package folder at " + package);
    if (!create_remote_folder(package, false, text)) return false;
  }
  log("Creating work folder at " + s_.work_path);
  if (!create_remote_folder(s_.work_path, true, text)) return false;
  log("Creating tmp folder at " + tmp);
  if (!create_remote_folder(tmp, true, text)) return false;
  discover_chmod(tmp);
  return true;
}

// MKD first: a new folder costs one round trip, and only a refused MKD asks whether the folder
// is there already (entering it first cost three for every new folder).
bool AccountCheck::create_remote_folder(const std::string& path, bool temporary,
                                        std::string& text) {
  // Made by this check a moment ago (the second round after the capability test): still there.
  if (made_here_.count(path) && env_.created_folders.contains(path)) {
    log("Directory already exists : " + path);
    return true;
  }
  if (ftp_.FTPMkDir(account_url_, path, true).ok()) {
    made_here_.insert(path);
    add_folder(path, temporary);
    return true;
  }
  const std::string refused = ftp_.GetLastCurlError();
  if (ftp_.FTPChangeDir(account_url_, path, true).ok()) {
    log("Directory already exists : " + path);
    return true;
  }
  log("Directory creation failed : " + path);
  text = refused;
  return false;
}

// Servers differ in whether SITE chmod takes a quoted path; the first try on the tmp folder
// settles it for the rest of the run.
void AccountCheck::discover_chmod(const std::string& tmp_path) {
  if (!caps_.chmod_quoting_known) {
    caps_.chmod_quoting_known = 1;
    SetChmodQuoting(true);
    if (ftp_.FTPSetPermission(account_url_, tmp_path, "777", true).ok()) {
      caps_.chmod_quoted = 1;
      caps_.chmod_works = 1;
      log("CHMOD successful - using double quotes for path.\n");
    } else {
      SetChmodQuoting(false);
      if (ftp_.FTPSetPermission(account_url_, tmp_path, "777", true).ok()) {
        caps_.chmod_quoted = 0;
        caps_.chmod_works = 1;
        log("CHMOD successful - not using quotes for path.\n");
      } else {
        caps_.chmod_works = 0;
        log("Unable to set write permission on tmp directory.\n");
      }
    }
  }
  if (caps_.chmod_works) ftp_.FTPSetPermission(account_url_, tmp_path, "777", true);
}

// Each folder of the FTP folder's path, from the login folder down; most exist already, so a
// refusal is only logged. The ones made here are this run's, relative to the login folder, so
// the removal takes them away when they are empty again.
void AccountCheck::create_ftp_folder_path() {
  const std::string dir = s_.ftp_dir + "/";
  const std::string top = ftp_login_url(s_) + "/";
  SettingsSnapshot at_login = s_;
  at_login.ftp_dir.clear();
  for (std::size_t i = dir.find('/'); i != std::string::npos; i = dir.find('/', i + 1)) {
    const std::string prefix = dir.substr(0, i);
    if (prefix.empty() || prefix.back() == '/') continue;
    log("Creating install directory " + prefix);
    if (ftp_.FTPMkDir(top, prefix, true).ok())
      env_.created_folders.add(CreatedItem{at_login, prefix, false, true});
    else
      log("Directory creation failed : " + ftp_.GetLastCurlError());
  }
}

void AccountCheck::create_mode_test_folder() {
  const std::string path = mode_test_path(s_);
  if (ftp_.FTPMkDir(account_url_, path, true).ok()) {
    log("Creating modetest directory at: " + path);
    add_folder(path, true);
    return;
  }
  if (ftp_.FTPChangeDir(account_url_, path, true).ok()) return;
  log("Test directory creation failed : " + path);
}

bool AccountCheck::create_local_folders(std::string& text) {
  struct Folder {
    std::string path;
    bool temporary;
    const char* label;
    const char* error;
  };
  static const char* const kPackageError =
      "The following error occured while trying to create the package folder:\n";
  static const char* const kTempError =
      "The following error occured while trying to create a temporary directory:\n";
  std::vector<Folder> folders;
  if (!s_.package_folder_name.empty())
    folders.push_back({s_.package_folder_name, false, "Creating package folder at ", kPackageError});
  folders.push_back({s_.work_path, true, "Creating work folder at ", kTempError});
  folders.push_back({s_.work_path + "/tmp", true, "Creating tmp folder at ", kTempError});
  for (const auto& f : folders) {
    log(f.label + f.path);
    const std::string full = local_path(f.path);
    if (make_folder(full, 0777)) {
      add_folder(f.path, f.temporary);
      continue;
    }
    // An existing folder will do; a link in its place will not.
    if (errno == EEXIST && path_kind(full) == PathKind::folder) continue;
    if (errno == EEXIST) errno = ENOTDIR;
    text = tr(f.error) + system_error();
    return false;
  }
  return true;
}

bool AccountCheck::write_utility_file(const NamedFile& file, int which, std::string& text) {
  if (!plain_file_name(file.name)) {
    text = tr("The package names a utility file that is not a plain file name: ") + file.name;
    return false;
  }
  const std::string relative = work_file(file.name);
  if (s_.remote) {
    const std::string url = account_url_ + url_path_escape(relative);
    if (!ftp_.PutData(url, file.data.data(), file.data.size(), true, true).ok()) {
      text = ftp_.GetLastCurlError();
      return false;
    }
  } else if (!write_local_file(local_path(relative), file.data)) {
    const std::string error = system_error();
    text = tr(which == 1 ? "The following error occured while trying to write a file \nto the "
                           "installation directory:\n"
                         : "The following error occured while trying to write a file to the "
                           "installation folder:\n") +
           error;
    if (which == 2) log("Untar upload error:\n" + error);
    return false;
  }
  add_file(relative);
  return true;
}

}  // namespace tv
