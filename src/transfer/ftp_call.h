#pragma once
// Internal to the transfer layer: one operation of a CFTPClient on a handle.
// It takes the kept handle (keep and open) or makes a temporary one, applies the
// common options, performs, and on destruction resets the handle (keeping its
// connection) or destroys the temporary one.
#include <curl/curl.h>

#include <functional>
#include <string>

#include "transfer/ftp_client.h"

namespace tv {

struct CFTPClient::Call {
    Call(CFTPClient& client, bool keep);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // URL, upload flag, body sink, single-CWD, timeouts, active mode for data
    // requests, directory-only for command requests, and the reply-line capture.
    void common(const std::string& target, bool upload, bool carries_data, bool dir_only);
    // The encryption options; returns whether active mode may be used (see ftp_client.cpp).
    bool secure(CURL* handle, bool active_wanted);
    void progress_to(CTransferListener* listener);
    int perform();
    // After a perform: what the handshakes showed, and the result a refused certificate gives.
    int after_tls(int result);
    // At most three performs, stopping at a final result or a started stream;
    // before_attempt runs before each one (rewinds what can be replayed).
    int perform_with_retry(const std::function<void()>& before_attempt);

    CFTPClient& c;
    CURL* h = nullptr;
    CURLM* multi = nullptr;
    bool temporary = false;
    ReplyCapture temp_reply;
    ReplyCapture* reply = nullptr;
    std::string url;
    // Encryption of this request (CURLOPT_USE_SSL level; 0 none) and the server it goes to.
    long tls_level = 0;
    std::string server;
    // An SFTP request that logs in with a key, and the library's reason when the key is refused.
    bool login_key = false;
    std::string key_failure;
    // The library's own text of an SFTP request's failure (why a session could not be set up).
    char library_error[CURL_ERROR_SIZE] = {};
    // This request stores a file and may name it whole when the client allows it.
    bool file_path_in_command = false;
};

}  // namespace tv
