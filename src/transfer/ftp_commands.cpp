// The command-only FTP operations: each runs in the folder of its URL as a
// post-quote list on a folder request, so no listing and no data connection.
#include <curl/curl.h>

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
        if (list) curl_easy_setopt(call.h, CURLOPT_POSTQUOTE, list);
        buffer_.clear();
        result = retry ? call.perform_with_retry(nullptr) : call.perform();
    }  // the handle is reset before the list it points to goes away
    curl_slist_free_all(list);
    return result;
}

TransferResult CFTPClient::FTPChangeDir(
    const std::string& base, const std::string& sub_path, bool keep) {
    return TransferResult(run_commands(with_slash(base + url_path_escape(sub_path)), {}, keep));
}

TransferResult CFTPClient::FTPMkDir(
    const std::string& folder_url, const std::string& name, bool keep) {
    return TransferResult(run_commands(folder_url, {"MKD " + with_slash(name)}, keep, true));
}

TransferResult CFTPClient::FTPRmDir(
    const std::string& folder_url, const std::string& name, bool keep) {
    return TransferResult(run_commands(folder_url, {"RMD " + with_slash(name)}, keep, true));
}

TransferResult CFTPClient::FTPDelete(
    const std::string& folder_url, const std::string& name, bool keep) {
    return TransferResult(run_commands(folder_url, {"DELE " + name}, keep));
}

TransferResult CFTPClient::FTPSetPermission(const std::string& folder_url, const std::string& path,
                                 const std::string& mode, bool keep) {
    const std::string target = GetChmodQuoting() ? "\"" + path + "\"" : path;
    return FTPQuote(folder_url, {"SITE chmod " + mode + " " + target}, keep);
}

TransferResult CFTPClient::FTPQuote(const std::string& folder_url,
                                    const std::vector<std::string>& commands,
                         bool keep) {
    return TransferResult(run_commands(folder_url, commands, keep));
}

}  // namespace tv
