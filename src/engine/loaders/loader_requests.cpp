/*
 * Builds the URLs for the loader controller, the setup script and the loader test script, reads
 * figures out of their replies, and decides from ServerCaps whether a loader is needed and which
 * route may fetch it. The functions keep no state, so the routes can call them in any order.
 */
#include "engine/loaders/loader_requests.h"

#include <cctype>
#include <cstdlib>

#include "package/package_info.h"
#include "transfer/encoders.h"

namespace tv {

bool loader_suitable(const ServerCaps& caps, bool all_binary) {
  if (!caps.loader_present) return false;
  if (all_binary) return true;
  // 2.3 is refused, 2.4 and 3.0 pass; the minor number counts only for major version 2.
  return caps.loader_major > 2 || (caps.loader_major == 2 && caps.loader_minor > 3);
}

bool use_client_route(const ServerCaps& caps, const CheckFlags& flags, const PackageInfo& package) {
  // One reason is enough to rule out the server route, including a flag left by an earlier failed
  // attempt.
  return !caps.can_write || !caps.url_open || flags.loader_client_route ||
         package.remove_old_htaccess;
}

std::string loader_folder_path(const InstallSettings& s) {
  if (s.package_folder_name.empty()) return kLoaderFolder;
  return s.package_folder_name + "/" + kLoaderFolder;
}

std::string loader_query(const ServerCaps& caps) {
  return "uname=" + form_encode(caps.uname) + "&php=" + form_encode(caps.php_version) +
         "&ts=" + std::to_string(caps.thread_safe ? 1 : 0) + "&gzip=1&attempt=0";
}

std::string controller_url(const std::string& host, const std::string& command,
                           const std::string& query) {
  std::string url = "http://" + host + "/loader-controller-3.php?cmd=" + command;
  if (!query.empty()) url += "&" + query;
  return url;
}

std::string transfer_loader_url(const SettingsSnapshot& s, const std::string& host) {
  return setup_request_url(s, "transfer-loader&domain=" + host + "&work-dir=" + work_path(s, true) +
                                  "&attempt=0&package-folder=" +
                                  form_encode(s.package_folder_name));
}

std::string loader_test_url(const InstallSettings& s) {
  return web_base_url(s) + spaces_to_20(loader_folder_path(s)) + "/" + kLoaderTestScript +
         "?cmd=version";
}

long long info_reply_size(const std::string& reply) {
  // The fixed length tells a real info reply from an error page that happens to start with digits.
  if (reply.size() != 300) return -1;
  size_t i = 0;
  long long size = 0;
  while (i < reply.size() && std::isdigit(static_cast<unsigned char>(reply[i]))) {
    // Up to 15 digits are read, which fits a long long without overflow; a sixteenth digit refuses
    // the reply.
    if (i >= 15) return -1;  // far beyond any archive: refused rather than trusted
    size = size * 10 + (reply[i] - '0');
    ++i;
  }
  if (i == 0 || reply[i] != ':') return -1;
  return size;
}

bool last_progress_figures(const std::string& text, int& done, int& total) {
  // Searching from the last closing bracket skips a figure that has only half arrived: "(3/9)(4/"
  // still gives 3 and 9.
  const size_t close = text.rfind(')');
  if (close == std::string::npos || close == 0) return false;
  const size_t open = text.rfind('(', close - 1);
  if (open == std::string::npos) return false;
  const std::string inside = text.substr(open + 1, close - open - 1);
  char* end = nullptr;
  const long d = std::strtol(inside.c_str(), &end, 10);
  // Text in brackets that is not a number followed by a slash is no progress figure; done and
  // total then keep their old values.
  if (end == inside.c_str() || *end != '/') return false;
  const char* rest = end + 1;
  const long t = std::strtol(rest, &end, 10);
  if (end == rest) return false;
  done = static_cast<int>(d);
  total = static_cast<int>(t);
  return true;
}

}  // namespace tv
