#pragma once
// The requests the engine sends to the helper scripts the package puts on the web server, and
// how their replies are read. Every task that talks to those scripts goes through here.
#include <cstdint>
#include <string>
#include <vector>

#include "state/install_settings.h"
#include "transfer/transfer_result.h"

namespace tv {

class CFTPClient;

// Appended to a web address to see whether anything answers there at all.
inline constexpr const char* kUrlTestPath = "/VELTRAX_INSTALLER_URLTEST";
// Replies are copied into the log at most this long; a hostile server could send megabytes.
inline constexpr std::size_t kMaxLoggedReply = 4096;

// --- addresses (web base + work path with blanks as "%20" + "/" + script) ---
std::string helper_script_url(const SettingsSnapshot& s, const std::string& script_name);
// utility_file_1 + "?cmd=" + command
std::string utility_request_url(const SettingsSnapshot& s, const std::string& command);
// setup_script + "?cmd=" + command; command is the text after "cmd=" (may carry "&...").
std::string setup_request_url(const SettingsSnapshot& s, const std::string& command);
// "?cmd=delete-files&paths=" + the paths joined by ":"; each path is %-escaped so a name
// cannot add query fields of its own.
std::string delete_files_url(const SettingsSnapshot& s, const std::vector<std::string>& paths);
// The same settings without the web login: for every address that is logged or shown.
SettingsSnapshot without_web_login(const SettingsSnapshot& s);

// --- replies ---
// Exactly "pong": a line end after it is a different script.
bool is_pong(const std::string& reply);
// "1", or "yes", "on", "true" in any case.
bool reply_truth(const std::string& reply);
// The web server's own page for a missing script.
bool reply_says_missing(const std::string& reply);
bool reply_says_unzip(const std::string& reply);
// "<major>.<minor>": the loader is active.
bool parse_loader_version(const std::string& reply, int32_t& major, int32_t& minor);
// "<file mode>:<folder mode>" in decimal, both non-zero; each comes back as three octal digits
// of its permission bits ("420:493" gives "644" and "755").
bool parse_testmode(const std::string& reply, std::string& file, std::string& folder);
// Up to three integers joined by dots; returns how many were read.
int parse_php_version(const std::string& reply, int32_t& major, int32_t& minor, int32_t& release);
// The reply cut to kMaxLoggedReply for the log.
std::string loggable_reply(const std::string& reply);

// --- requests ---
// The URL test fails only when the host cannot be found, reached or does not answer in time.
bool url_test_passes(TransferResult result);
bool url_test(CFTPClient& client, const std::string& web_address);
// One Get of the ping; true on "pong". The client keeps the result and response code.
bool ping(CFTPClient& client, const std::string& url, bool retry);

}  // namespace tv
