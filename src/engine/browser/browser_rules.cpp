#include "engine/browser/browser_rules.h"

#include "platform/translate.h"
#include "transfer/encoders.h"
#include "transfer/ftp_error_text.h"

namespace tv {
namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int guess_web_root(const std::vector<std::string>& root_children) {
  // Hosting panels name the served folder in a handful of ways; the earlier names are the
  // more telling ones ("www" is often a link to "public_html").
  static const char* const kNames[] = {"htdocs",  "public_html", "wwwroot",  "www",      "html",
                                       "web",     "web_root",    "webroot",  "htmlroot", "html_root"};
  for (const char* name : kNames)
    for (size_t i = 0; i < root_children.size(); ++i)
      if (lower_ascii(root_children[i]) == name) return int(i);
  return -1;
}

std::string browser_path(const std::vector<std::string>& names_from_root) {
  if (names_from_root.empty()) return "/";
  std::string path;
  for (const std::string& name : names_from_root) path += "/" + name;
  return path;
}

std::string browser_folder_url(const std::string& base_url, const std::string& path) {
  std::string url = base_url + url_path_escape(path.empty() || path[0] != '/' ? "/" + path : path);
  if (url.back() != '/') url += '/';
  return url;
}

std::optional<std::string> new_folder_name(const std::string& typed) {
  size_t begin = 0, end = typed.size();
  while (begin < end && is_blank(typed[begin])) ++begin;
  while (end > begin && is_blank(typed[end - 1])) --end;
  std::string name = typed.substr(begin, end - begin);
  if (name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

std::vector<ListingEntry> visible_entries(const std::vector<ListingEntry>& parsed) {
  std::vector<ListingEntry> out;
  for (const ListingEntry& e : parsed)
    if (e.name != "." && e.name != "..") out.push_back(e);
  return out;
}

std::string listing_failure_text(TransferResult result, const std::string& path,
                                 const std::string& last_reply) {
  if (result.access_denied()) return tr_fill("You do not have permission to access to the folder %s\n", path);
  return tr("An error occured while listing a folder.\n") +
         tr("The FTP server returned the following response:\n") + last_reply;
}

std::string folder_creation_failure_text(const std::string& last_reply) {
  return tr("An error occured while creating a folder.\n") +
         tr("The FTP server returned the following response:\n") + last_reply;
}

std::string connection_failure_text(TransferResult result, const std::string& library_text, bool sftp) {
  std::string text = FTPErrorText(result, sftp);
  return text.empty() ? library_text : text;
}

std::string connection_retry_question(const std::string& reason, bool sftp) {
  return (sftp ? tr("Error connecting to SFTP server:\n") : tr("Error connecting to FTP server:\n")) + reason +
         "\n" + tr("Retry?");
}

}  // namespace tv
