#pragma once
// The folder browser's decisions that need no connection and no window: which folder is the
// web root, how a tree position is spelled as a path, what a new folder may be called, and
// the texts of its failures.
#include <optional>
#include <string>
#include <vector>

#include "transfer/listing_parser.h"
#include "transfer/transfer_result.h"

namespace tv {

// Index of the child of the login folder that is most likely the web root: the first of
// "htdocs", "public_html", "wwwroot", "www", "html", "web", "web_root", "webroot", "htmlroot",
// "html_root" (in that order) that a label equals in lower case; -1 when none does.
int guess_web_root(const std::vector<std::string>& root_children);

// "/" for the login folder, else "/" + the folder names from the top down joined by "/".
std::string browser_path(const std::vector<std::string>& names_from_root);

// A folder URL below `base_url` ("ftp://user:password@host:port"): the path escaped for the
// address, ending in "/".
std::string browser_folder_url(const std::string& base_url, const std::string& path);

// The name typed for a new folder, trimmed of blanks at both ends; none when it holds "/".
// An empty name is let through: the server's answer to MKD decides.
std::optional<std::string> new_folder_name(const std::string& typed);

// A listing as the tree shows it: folders and links, without "." and "..".
std::vector<ListingEntry> visible_entries(const std::vector<ListingEntry>& parsed);

// Failure texts (translated).
std::string listing_failure_text(TransferResult result, const std::string& path,
                                 const std::string& last_reply);
std::string folder_creation_failure_text(const std::string& last_reply);
// The reason a connection failed: the message for the result code, else the library's text.
std::string connection_failure_text(TransferResult result, const std::string& library_text,
                                    bool sftp = false);
// The question after a failed connection.
std::string connection_retry_question(const std::string& reason, bool sftp = false);

}  // namespace tv
