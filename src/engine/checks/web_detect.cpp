/*
 * Guesses the web address that belongs to an FTP account by trying likely hosts and then likely
 * folders. detect_web_address first settles on one host with the URL test, then pings the utility
 * script under each folder candidate until one answers "pong", and stores that address in the
 * task's state. The remaining function turns the response code of a failed ping into advice for
 * the user.
 */
#include "engine/checks/web_detect.h"

#include "engine/checks/helper_requests.h"
#include "platform/translate.h"
#include "transfer/ftp_client.h"

namespace tv {

std::vector<std::string> web_address_candidates(const std::string& ftp_host) {
  std::string host = ftp_host;
  // The search is not tied to the start of the name: "ftp.site" and "myftp.site" both give "site".
  // The length check is needed because substr throws when its start lies past the end, as it would
  // for a bare "ftp".
  if (const auto at = host.find("ftp"); at != std::string::npos)
    host = at + 4 <= host.size() ? host.substr(at + 4) : std::string();
  return {"http://" + host, "http://www." + host, "http://ns." + host};
}

std::vector<std::string> web_folder_candidates(const std::string& ftp_dir) {
  // The account page keeps the FTP folder relative ("public_html/"); as a web path it needs
  // its leading "/", or the host and the folder would run together.
  std::string g = ftp_dir.empty() ? "/" : ftp_dir;
  if (g.front() != '/') g.insert(g.begin(), '/');
  if (g.back() != '/') g += '/';
  std::vector<std::string> out{g};
  // Each pass removes the first folder, so "/a/b/" is followed by "/b/" and then "/". The text
  // gets shorter every time, so the loop ends, and "/" is always the last candidate.
  while (g != "/") {
    const std::string rest = g.substr(1);
    const auto slash = rest.find('/');
    g = "/" + (slash == std::string::npos ? std::string() : rest.substr(slash + 1));
    out.push_back(g);
  }
  return out;
}

std::string detection_ping_url(const std::string& base, const std::vector<std::string>& folders,
                               std::size_t index, const SettingsSnapshot& s) {
  const std::string folder = (index == 0 ? "" : "/") + folders[index];
  return base + folder + work_path(s, true) + "/" + s.utility_file_1 + "?cmd=ping";
}

void detect_web_address(TaskControl& control, CheckListener& listener) {
  listener.OnCheckStep(check_step::web_address);
  if (!control.keep_going()) return;
  const SettingsSnapshot s = control.settings();
  CFTPClient client;
  std::string base;
  for (const auto& candidate : web_address_candidates(s.ftp_host)) {
    // The first host that answers is final; if none of its folders replies to the ping, the other
    // hosts are not tried.
    if (url_test(client, candidate)) {
      base = candidate;
      break;
    }
    if (!control.keep_going()) return listener.OnWebResult(false);
  }
  if (base.empty()) return listener.OnWebResult(false);
  const auto folders = web_folder_candidates(s.ftp_dir);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (ping(client, detection_ping_url(base, folders, i, s), false)) {
      // The stored address is built without the extra "/" that pings after the first one carry. It
      // is kept before the next stop check, so a success counts even if a stop arrives during the
      // ping.
      control.state().found_http_url(base + folders[i]);
      return listener.OnWebResult(true);
    }
    if (!control.keep_going()) return listener.OnWebResult(false);
  }
  listener.OnWebResult(false);
}

std::string web_test_message(long code, const InstallSettings& s) {
  const std::string folder =
      s.package_folder_name.empty() ? work_path(s, false) : s.package_folder_name;
  if (code == 403)
    return tr_fill("The folder '%s' has been created, but access was denied to the folder\nby the "
                   "web server.\n\n",
                   folder) +
           tr("Please check folder permissions on the target web server,\nthen click Next to "
              "retry.");
  if (code == 404)
    return tr_fill("A folder '%s' has been created, but cannot be located\non the web server.\n\n",
                   folder) +
           tr("Please adjust the URL so that it points to the location\nof the package install "
              "folder on the web, then click \nNext to retry.");
  // The task reports a login request as its own code; this text is only for the log's reader.
  if (code == 401) return tr("The web server asks for a login for this folder.");
  if (code >= 500 && code <= 599)
    return tr_fill("A server error (code %s) was encountered\nwhile testing HTTP settings.\n\n",
                   std::to_string(code)) +
           tr("Please check settings, then click Next to try again.");
  // Reached for code 0 and for every code not handled above, so other responses are also reported
  // as a failed connection.
  return tr_fill("Unable to connect to the host '%s'\n", web_host(s)) +
         tr("Please check settings, check whether the server is available,\nand click Next to "
            "try again.");
}

}  // namespace tv
