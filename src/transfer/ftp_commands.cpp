// The command-only FTP operations: each runs in the folder of its URL as a
// post-quote list on a folder request, so no listing and no data connection.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>

#include "transfer/encoders.h"
#include "transfer/ftp_call.h"
#include "transfer/ftp_client.h"
#include "transfer/transfer_switches.h"

namespace tv {
namespace {

// Names come from packages and listings; a line end inside one would smuggle
// a second command onto the control connection.
bool safe_command(const std::string& command) {
    return command.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string with_slash(const std::string& name) {
    return (!name.empty() && name.back() == '/') ? name : name + "/";
}

bool is_sftp(const std::string& url) {
    return url.size() >= 7 && strncasecmp(url.c_str(), "sftp://", 7) == 0;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of an sftp:// folder address, as SFTP commands name it ("/~/" is the login folder),
// with `name` (plain text) below it, in double quotes: the library reads a quoted path up to
// the closing quote, with "\" before a quote or backslash inside.
std::string sftp_command_path(const std::string& folder_url, const std::string& name) {
    const size_t slash = folder_url.find('/', 7);
    const std::string escaped = slash == std::string::npos ? "/" : folder_url.substr(slash);
    std::string path;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '%' && i + 2 < escaped.size() && hex_value(escaped[i + 1]) >= 0 &&
            hex_value(escaped[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(escaped[i + 1]) * 16 + hex_value(escaped[i + 2]));
            i += 2;
        } else {
            path += escaped[i];
        }
    }
    // A quoted path is taken as it stands ("/~/" is not the login folder there), and a relative
    // one is below the login folder.
    if (path == "/~" || path.rfind("/~/", 0) == 0) path.erase(0, std::min<size_t>(path.size(), 3));
    path = path.empty() ? name : with_slash(path) + name;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) path = ".";
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

int CFTPClient::run_commands(const std::string& folder_url,
                             const std::vector<std::string>& commands, bool keep,
                             bool retry) {
    curl_slist* list = nullptr;
    for (const auto& command : commands) {
        curl_slist* next = safe_command(command) ? curl_slist_append(list, command.c_str()) : nullptr;
        if (!next) {
            curl_slist_free_all(list);
            last_response_code_ = 0;
            return last_result_ = CURLE_FAILED_INIT;  // nothing sent
        }
        list = next;
    }
    int result;
    {
        Call call(*this, keep);
        if (!call.h) {
            curl_slist_free_all(list);
            return last_result_ = CURLE_FAILED_INIT;
        }
        call.common(folder_url, false, false, true);
        // SFTP runs its after-transfer commands only after a transfer; a request without a
        // body runs them before.
        if (list) curl_easy_setopt(call.h, is_sftp(folder_url) ? CURLOPT_QUOTE : CURLOPT_POSTQUOTE, list);
        buffer_.clear();
        result = retry ? call.perform_with_retry(nullptr) : call.perform();
    }  // the handle is reset before the list it points to goes away
    curl_slist_free_all(list);
    return result;
}

TransferResult CFTPClient::FTPChangeDir(
    const std::string& base, const std::string& sub_path, bool keep) {
    const std::string folder = with_slash(base + url_path_escape(sub_path));
    // An SFTP folder request without its listing succeeds whether or not the folder is there.
    if (is_sftp(folder)) {
        std::string listing;
        return FTPList(folder, listing, -1, keep);
    }
    return TransferResult(run_commands(folder, {}, keep));
}

TransferResult CFTPClient::FTPMkDir(
    const std::string& folder_url, const std::string& name, bool keep) {
    if (is_sftp(folder_url))
        return TransferResult(run_commands(folder_url, {"mkdir " + sftp_command_path(folder_url, name)}, keep, true));
    return TransferResult(run_commands(folder_url, {"MKD " + with_slash(name)}, keep, true));
}

TransferResult CFTPClient::FTPRmDir(
    const std::string& folder_url, const std::string& name, bool keep) {
    if (is_sftp(folder_url))
        return TransferResult(run_commands(folder_url, {"rmdir " + sftp_command_path(folder_url, name)}, keep, true));
    return TransferResult(run_commands(folder_url, {"RMD " + with_slash(name)}, keep, true));
}

TransferResult CFTPClient::FTPDelete(
    const std::string& folder_url, const std::string& name, bool keep) {
    if (is_sftp(folder_url))
        return TransferResult(run_commands(folder_url, {"rm " + sftp_command_path(folder_url, name)}, keep));
    return TransferResult(run_commands(folder_url, {"DELE " + name}, keep));
}

TransferResult CFTPClient::FTPReplace(const std::string& folder_url, const std::string& from,
                                      const std::string& to, bool keep) {
    if (!is_sftp(folder_url))
        return TransferResult(run_commands(folder_url, {"RNFR " + from, "RNTO " + to}, keep));
    const std::string source = sftp_command_path(folder_url, from);
    const std::string target = sftp_command_path(folder_url, to);
    // SFTP as most servers speak it renames only onto a free name: the old file goes first,
    // once the new text is whole under its temporary name.
    TransferResult r(run_commands(folder_url, {"rename " + source + " " + target}, keep));
    if (r.ok()) return r;
    return TransferResult(run_commands(folder_url, {"rm " + target, "rename " + source + " " + target}, keep));
}

TransferResult CFTPClient::FTPSetPermission(const std::string& folder_url, const std::string& path,
                                 const std::string& mode, bool keep) {
    if (is_sftp(folder_url))
        return FTPQuote(folder_url, {"chmod " + mode + " " + sftp_command_path(folder_url, path)}, keep);
    const std::string target = GetChmodQuoting() ? "\"" + path + "\"" : path;
    return FTPQuote(folder_url, {"SITE chmod " + mode + " " + target}, keep);
}

TransferResult CFTPClient::FTPQuote(const std::string& folder_url,
                                    const std::vector<std::string>& commands,
                         bool keep) {
    return TransferResult(run_commands(folder_url, commands, keep));
}

}  // namespace tv
