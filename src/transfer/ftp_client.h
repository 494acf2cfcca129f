#pragma once
// CFTPClient: the one object through which the installer talks to FTP and web
// servers. Each operation blocks the calling thread, returns what it ended with
// (TransferResult) and leaves GetLastResult /
// GetLastResponseCode set. Nothing is thrown and nothing is shown.
//
// Two modes, chosen per call by `keep`:
//  - single-shot (keep false): the call makes its own handle and connection;
//  - kept (keep true): after Open(), calls share one handle and so one control
//    connection (one login, one CWD per change of folder, TYPE only when it
//    changes, no data connection for command-only requests); end with Close().
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "transfer/transfer_result.h"

namespace tv {

class TransferInterrupt;
struct TlsWatch;

// Receives transfer progress; returning true aborts the transfer (result 42).
class CTransferListener {
public:
    virtual ~CTransferListener() = default;
    virtual bool OnProgress(double download_total, double downloaded, double upload_total,
                            double uploaded, const std::string& label, int index, int count) = 0;
};

// A forward-only stream for PutFile. Once it has delivered anything it cannot be
// started again, so a failed transfer that has read from it is never retried.
class CUploadSource {
public:
    // Return from Read to abort the transfer (the library then ends it with 42).
    static constexpr std::size_t kReadAbort = 0x10000000;

    virtual ~CUploadSource() = default;
    virtual std::int64_t BytesConsumed() const = 0;
    // Up to n bytes into dest; 0 at the end, or kReadAbort.
    virtual std::size_t Read(char* dest, std::size_t n) = 0;
};

// Fields of a multipart form POST. Values are not copied: the caller keeps each
// value alive until PostForm has returned. Lengths are exact, so values may hold
// any bytes, zero bytes included.
class CFormData {
public:
    struct Field {
        std::string name;
        const char* value;
        std::size_t length;
    };
    void AddField(const std::string& name, const char* value, std::size_t length);
    void AddField(const std::string& name, const std::string& value) {
        AddField(name, value.data(), value.size());
    }
    const std::vector<Field>& fields() const { return fields_; }

private:
    std::vector<Field> fields_;
};

// Whether a result ends the retry loop: success, or a failure a retry cannot mend
// (host, connection, login or folder refused, a command refused, cancelled, and a
// file refused with 550/553).
bool transfer_result_is_final(int result, long response_code);

class CFTPClient {
public:
    // Longest reply line kept for GetLastResponse, and the most a listing or a
    // body may hold; real servers stay far below both.
    static constexpr std::size_t kMaxReplyLine = 4096;
    static constexpr std::size_t kMaxListingBytes = 16u << 20;
    static constexpr std::size_t kMaxBodyBytes = 128u << 20;

    CFTPClient();
    virtual ~CFTPClient();  // callers Close kept handles; a forgotten one is released
    CFTPClient(const CFTPClient&) = delete;
    CFTPClient& operator=(const CFTPClient&) = delete;

    bool Open();
    bool Close();

    // Single-shot fetch of any URL; retried only when `retry`.
    TransferResult Get(const std::string& url, std::string& out, bool retry);
    TransferResult GetWithProgress(const std::string& url, CTransferListener* listener, std::string& out,
                        bool keep);
    // Raw listing of a folder URL (ending in "/"); timeout_seconds -1 = none.
    TransferResult FTPList(const std::string& folder_url, std::string& out, long timeout_seconds, bool keep);
    // Succeeds when base + sub_path exists and can be entered; sends no LIST.
    TransferResult FTPChangeDir(const std::string& base, const std::string& sub_path, bool keep);
    TransferResult FTPMkDir(const std::string& folder_url, const std::string& name, bool keep);
    TransferResult FTPRmDir(const std::string& folder_url, const std::string& name, bool keep);
    // `from` takes the name `to` in the folder, replacing the file there (FTP: RNFR/RNTO).
    TransferResult FTPReplace(const std::string& folder_url, const std::string& from, const std::string& to,
                              bool keep);
    TransferResult FTPDelete(const std::string& folder_url, const std::string& name, bool keep);
    // "SITE chmod MODE PATH", the path in double quotes while chmod quoting is on.
    TransferResult FTPSetPermission(const std::string& folder_url, const std::string& path,
                         const std::string& mode, bool keep);
    // Raw commands, run in order after changing into the folder of folder_url.
    TransferResult FTPQuote(const std::string& folder_url, const std::vector<std::string>& commands,
                 bool keep);
    TransferResult PutData(const std::string& file_url, const char* data, std::size_t length, bool retry,
                bool keep);
    TransferResult PutData(const std::string& file_url, const char* data, std::size_t length, bool keep) {
        return PutData(file_url, data, length, true, keep);
    }
    // size -1 = unknown. With a listener: one report before (0, 0, size, 0) and,
    // on success, one after (0, 0, size, size).
    TransferResult PutFile(const std::string& file_url, CUploadSource* source, CTransferListener* listener,
                std::int64_t size, bool keep);
    // Single-shot multipart POST.
    TransferResult PostForm(const std::string& url, const CFormData& form, std::string& out);

    std::string GetLastCurlError() const;
    // Last reply line of the FTP server on the open handle, line end included;
    // empty when there is none or no handle is open.
    std::string GetLastResponse() const;
    const std::string& GetBody() const { return buffer_; }
    TransferResult GetLastResult() const { return TransferResult(last_result_); }
    long GetLastResponseCode() const { return last_response_code_; }

    // Set by callers before an operation.
    long connect_timeout = 20;
    long response_timeout = 20;
    // Passed unchanged to the listener with every progress report.
    int progress_index = 0;
    int progress_count = 0;
    std::string progress_label;
    // PutFile on a kept connection whose login folder is known sends "STOR /whole/path"
    // instead of changing into the file's folder: a connection that stores files in many
    // folders then never pays a CWD for them, nor one back for a command in its own folder.
    bool file_path_in_command = false;
    // When set (not owned; outlives the client), its interrupt() cuts this client's request
    // off at once from another thread: the request ends with an error, nothing is retried.
    TransferInterrupt* interrupt = nullptr;

    // Reply-line capture state of one handle (internal; public for the callback).
    struct ReplyCapture {
        std::string line;
        std::string partial;
        bool user_sent = false;  // a USER command went out during the current request
        void feed(const char* data, std::size_t size);
        void clear() { line.clear(); partial.clear(); user_sent = false; }
    };

private:
    struct Call;  // one operation on a handle: acquire, options, perform, release
    friend struct Call;
    friend struct ClientCallbacks;

    int run_commands(const std::string& folder_url, const std::vector<std::string>& commands,
                     bool keep, bool retry = false);
    int transfer_download(const std::string& url, std::string& out, long timeout_seconds,
                          bool keep, bool retry, CTransferListener* listener,
                          std::size_t limit, bool single_shot);
    std::string kept_url(const std::string& url);
    // url below the login folder spelled absolute ("/%2F..."); empty while that folder is unknown.
    std::string absolute_url(const std::string& url) const;
    void remember_entry_path(void* handle, const std::string& url);
    // The interrupt's socket callbacks on a handle (CURL*), when there is an interrupt.
    void watch_sockets(void* handle);

    // Certificate check of this client's handshakes; lives as long as the client, since the
    // library keeps it with each connection.
    std::unique_ptr<TlsWatch> tls_;
    void* handle_ = nullptr;             // CURL*; owned
    void* multi_ = nullptr;              // CURLM* that drives handle_ and keeps its connection
    // The encryption level the kept connection was asked for last, and for which server.
    std::string kept_tls_server_;
    long kept_tls_level_ = -1;
    std::string buffer_;
    std::size_t read_position_ = 0;
    CUploadSource* source_ = nullptr;    // not owned
    CTransferListener* listener_ = nullptr;
    // When this thread's task was first seen cancelled during the current request.
    std::chrono::steady_clock::time_point stop_seen_{};
    bool stop_grace_over();
    std::size_t body_limit_ = kMaxBodyBytes;
    bool body_overflow_ = false;
    int last_result_ = 0;
    long last_response_code_ = 0;
    ReplyCapture reply_;                 // of the kept handle
    // Login folder the server reported (PWD) for URLs starting with entry_origin_.
    std::string entry_origin_;
    std::string entry_path_;
    // Folder of the previous kept request and whether it went out absolute: the
    // library skips the CWD only when the folder is spelled as before.
    std::string last_origin_;
    std::string last_dir_;
    bool last_absolute_ = false;
};

}  // namespace tv
