#pragma once
// The requests of the loader installation: the vendor's loader controller, the setup script's
// loader commands and the loader's own test script, and the decisions taken from ServerCaps.
#include <string>

#include "engine/checks/helper_requests.h"
#include "engine/model/server_caps.h"
#include "state/install_settings.h"

namespace tv {

class PackageInfo;
struct CheckFlags;

inline constexpr const char* kLoaderFolder = "veltrax";
inline constexpr const char* kLoaderTestScript = "veltrax-encoded-file.php";

// A present loader will do: any loader for an all-binary package, else a version above 2.3.
bool loader_suitable(const ServerCaps& caps, bool all_binary);
// The web server cannot fetch the archive itself, or an earlier attempt said not to let it.
bool use_client_route(const ServerCaps& caps, const CheckFlags& flags, const PackageInfo& package);

// "<package folder>/veltrax", or "veltrax" when the package-folder name is empty.
std::string loader_folder_path(const InstallSettings& s);

// "uname=%s&php=%s&ts=%i&gzip=1&attempt=%i"; the attempt is always 0.
std::string loader_query(const ServerCaps& caps);
// "http://" + host + "/loader-controller-3.php?cmd=" + command (+ "&" + query when given).
std::string controller_url(const std::string& host, const std::string& command,
                           const std::string& query = "");

std::string transfer_loader_url(const SettingsSnapshot& s, const std::string& host);
// web base + package folder + "/veltrax/veltrax-encoded-file.php?cmd=version"
std::string loader_test_url(const InstallSettings& s);

// The body of an info reply: exactly 300 characters starting with "<size>:"; -1 otherwise.
long long info_reply_size(const std::string& reply);

// The last "(done/total)" of a streamed reply; false when there is none.
bool last_progress_figures(const std::string& text, int& done, int& total);

}  // namespace tv
