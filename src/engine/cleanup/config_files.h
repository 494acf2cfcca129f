#pragma once
// The package's configuration files and post-install script in the installed package folder.
#include <string>

namespace tv {

class InstallerWorkerThread;
struct InstallSettings;

// The path below the local or FTP folder: package folder + "/" + the package's relative path
// with backslashes as "/". Empty when the relative path would leave the package folder
// (absolute, a drive letter, a ".." component): the package is not allowed to point elsewhere.
std::string package_file_path(const InstallSettings& s, const std::string& relative);

// The post-install script, when the package has one the engine may call. True with its reply
// (empty when nothing was called); false after reporting the failure as OnError 5.
bool run_post_install_script(InstallerWorkerThread& worker, std::string& reply);

}  // namespace tv
