/*
 * Builds the web addresses of the helper scripts, sends the two simplest requests (the URL test
 * and the ping), and turns replies into flags, numbers and short texts. The address builders work
 * from a settings snapshot, so giving them the result of without_web_login yields the same address
 * in a form fit for a log. The number parsers share a cursor that only moves forward through the
 * reply, and they report failure by their return value. Nothing here keeps state between calls.
 */
#include "engine/checks/helper_requests.h"

#include <strings.h>

#include <cctype>

#include "transfer/encoders.h"
#include "transfer/ftp_client.h"

namespace tv {

namespace {

// A run of decimal digits at `pos`, read into `value`; false when there is none or it is too long.
bool read_number(const std::string& text, std::size_t& pos, long long& value) {
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    // Nine digits is the limit: 999999999 still fits an int32_t, so callers can narrow the result
    // without a range check, while a tenth digit fails the whole number.
    if (pos - start >= 9) return false;
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

void skip_blanks(const std::string& text, std::size_t& pos) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
}

std::string octal3(long long mode) {
  static const char digits[] = "01234567";
  // Bits above the permissions are dropped: 33188 is 0100644 in octal, the mask leaves 0644, and
  // the result is "644". Small modes keep their leading zeros.
  const int m = static_cast<int>(mode & 0777);
  return {digits[(m >> 6) & 7], digits[(m >> 3) & 7], digits[m & 7]};
}

}  // namespace

std::string helper_script_url(const SettingsSnapshot& s, const std::string& script_name) {
  return web_base_url(s) + spaces_to_20(s.work_path) + "/" + spaces_to_20(script_name);
}

std::string utility_request_url(const SettingsSnapshot& s, const std::string& command) {
  return utility_file_1_url(s) + "?cmd=" + command;
}

std::string setup_request_url(const SettingsSnapshot& s, const std::string& command) {
  return setup_script_url(s) + "?cmd=" + command;
}

std::string delete_files_url(const SettingsSnapshot& s, const std::vector<std::string>& paths) {
  std::string joined;
  for (const auto& p : paths) {
    if (!joined.empty()) joined += ':';
    joined += url_escape(p);
  }
  return setup_request_url(s, "delete-files&paths=" + joined);
}

SettingsSnapshot without_web_login(const SettingsSnapshot& s) {
  SettingsSnapshot out = s;
  out.http_user.clear();
  out.http_password.clear();
  return out;
}

bool is_pong(const std::string& reply) { return reply == "pong"; }

bool reply_truth(const std::string& reply) {
  return reply == "1" || strcasecmp(reply.c_str(), "yes") == 0 ||
         strcasecmp(reply.c_str(), "on") == 0 || strcasecmp(reply.c_str(), "true") == 0;
}

bool reply_says_missing(const std::string& reply) {
  return reply.find("404 Not Found") != std::string::npos;
}

bool reply_says_unzip(const std::string& reply) {
  return reply.find("UNZIP SUPPORTED") != std::string::npos;
}

bool parse_loader_version(const std::string& reply, int32_t& major, int32_t& minor) {
  std::size_t pos = 0;
  long long a = 0, b = 0;
  skip_blanks(reply, pos);
  // Both outputs stay untouched unless both numbers are read. Text after the second number is
  // ignored, so "10.4.5" yields 10 and 4.
  if (!read_number(reply, pos, a) || pos >= reply.size() || reply[pos] != '.') return false;
  ++pos;
  if (!read_number(reply, pos, b)) return false;
  major = static_cast<int32_t>(a);
  minor = static_cast<int32_t>(b);
  return true;
}

bool parse_testmode(const std::string& reply, std::string& file, std::string& folder) {
  std::size_t pos = 0;
  long long f = 0, d = 0;
  skip_blanks(reply, pos);
  if (!read_number(reply, pos, f) || pos >= reply.size() || reply[pos] != ':') return false;
  ++pos;
  if (!read_number(reply, pos, d) || f == 0 || d == 0) return false;
  file = octal3(f);
  folder = octal3(d);
  return true;
}

int parse_php_version(const std::string& reply, int32_t& major, int32_t& minor,
                      int32_t& release) {
  int32_t* out[] = {&major, &minor, &release};
  std::size_t pos = 0;
  skip_blanks(reply, pos);
  int n = 0;
  // Each part is stored as soon as it is read, so a short reply fills only the front: "8.1"
  // returns 2 and leaves release as the caller set it, and "8." returns 1.
  for (; n < 3; ++n) {
    if (n > 0) {
      if (pos >= reply.size() || reply[pos] != '.') break;
      ++pos;
    }
    long long v = 0;
    if (!read_number(reply, pos, v)) break;
    *out[n] = static_cast<int32_t>(v);
  }
  return n;
}

std::string loggable_reply(const std::string& reply) {
  return reply.size() <= kMaxLoggedReply ? reply : reply.substr(0, kMaxLoggedReply);
}

bool url_test_passes(TransferResult result) { return !result.unreachable(); }

bool url_test(CFTPClient& client, const std::string& web_address) {
  std::string body;
  return url_test_passes(client.Get(web_address + kUrlTestPath, body, true));
}

bool ping(CFTPClient& client, const std::string& url, bool retry) {
  std::string body;
  return client.Get(url, body, retry).ok() && is_pong(body);
}

}  // namespace tv
