// The handle plumbing of CFTPClient: the options every request shares, the
// callbacks, the retry loop, and the transfers that carry data.
#include "transfer/ftp_client.h"

#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "transfer/encoders.h"
#include "transfer/ftp_error_text.h"
#include "transfer/ftp_call.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/ssh_login_key.h"
#include "transfer/ftp_security.h"
#include "transfer/tls_check.h"
#include "transfer/transfer_interrupt.h"
#include "transfer/transfer_switches.h"

namespace tv {

static_assert(CUploadSource::kReadAbort == CURL_READFUNC_ABORT);
static_assert(std::is_same_v<curl_socket_t, Socket>, "the interrupt's sockets are the library's");

bool transfer_result_is_final(int result, long response_code) {
    switch (result) {
    case CURLE_OK:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_REMOTE_ACCESS_DENIED:
    case 10:  // the old "user/password incorrect" code
    case CURLE_LOGIN_DENIED:  // how the library reports a refused login today
    case CURLE_QUOTE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_PEER_FAILED_VERIFICATION:  // the same certificate comes again
    case CURLE_USE_SSL_FAILED:            // the server does not offer TLS
        return true;
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
        return response_code == 550 || response_code == 553;
    default:
        return false;
    }
}

void CFTPClient::ReplyCapture::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = data[i];
        if (ch == '\n') {
            partial.push_back('\n');
            if (partial.size() >= 3) line = partial;
            partial.clear();
        } else if (partial.size() < kMaxReplyLine) {
            partial.push_back(ch);
        }
    }
}

void CFormData::AddField(const std::string& name, const char* value, std::size_t length) {
    fields_.push_back({name, value, length});
}

// Library callbacks; friends of the client so that they reach its state.
struct ClientCallbacks {
    // An SFTP server's key, during the key exchange: no login goes out unless it is trusted.
    static int host_key(void* user, int type, const char* key, size_t length) {
        const auto* server = static_cast<const std::string*>(user);
        return check_host_key(*server, type, reinterpret_cast<const unsigned char*>(key), length)
                   ? CURLKHMATCH_OK
                   : CURLKHMATCH_MISMATCH;
    }
    static size_t write(char* data, size_t size, size_t count, void* user) {
        auto* c = static_cast<CFTPClient*>(user);
        const size_t n = size * count;
        if (c->buffer_.size() + n > c->body_limit_) {
            c->body_overflow_ = true;
            return 0;  // ends the transfer with a write error
        }
        c->buffer_.append(data, n);
        return n;
    }

    static size_t read_buffer(char* dest, size_t size, size_t count, void* user) {
        auto* c = static_cast<CFTPClient*>(user);
        if (size != 1 || c->read_position_ >= c->buffer_.size()) return 0;
        const size_t n = std::min(count, c->buffer_.size() - c->read_position_);
        std::memcpy(dest, c->buffer_.data() + c->read_position_, n);
        c->read_position_ += n;
        return n;
    }

    static size_t read_source(char* dest, size_t size, size_t count, void* user) {
        auto* c = static_cast<CFTPClient*>(user);
        return c->source_ ? c->source_->Read(dest, size * count) : 0;
    }

    static int progress(void* user, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                        curl_off_t ul_now) {
        auto* c = static_cast<CFTPClient*>(user);
        if (c->interrupt && c->interrupt->interrupted()) return 1;
        if (c->stop_grace_over()) return 1;
        if (!c->listener_) return 0;
        return c->listener_->OnProgress(double(dl_total), double(dl_now), double(ul_total),
                                        double(ul_now), c->progress_label, c->progress_index,
                                        c->progress_count)
                   ? 1
                   : 0;
    }

    static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
        const Socket s = static_cast<TransferInterrupt*>(user)->open_socket(
            address->family, address->socktype, address->protocol);
        return s == no_socket ? CURL_SOCKET_BAD : s;
    }

    static int close_socket(void* user, curl_socket_t fd) {
        return static_cast<TransferInterrupt*>(user)->close_socket(fd);
    }

    // Over SFTP with a key, only the line that says why the key was refused is kept; the
    // passphrase is in no text the library shows.
    static int key_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        static const char kFailed[] = "public key authentication failed";
        if (type != CURLINFO_TEXT) return 0;
        const std::string line(data, size);
        if (line.find(kFailed) != std::string::npos) *static_cast<std::string*>(user) = line;
        return 0;
    }

    // Incoming reply lines are kept; of the outgoing commands, which carry the PASS command,
    // nothing is kept: only whether a login began (for the encryption notice).
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* capture = static_cast<CFTPClient::ReplyCapture*>(user);
        if (type == CURLINFO_HEADER_IN)
            capture->feed(data, size);
        else if (type == CURLINFO_HEADER_OUT && size >= 5 && std::memcmp(data, "USER ", 5) == 0)
            capture->user_sent = true;
        return 0;
    }
};

// Sockets opened while the interrupt is set are seen by it until they close (the library
// keeps the close callback with each connection, past curl_easy_reset).
void CFTPClient::watch_sockets(void* handle) {
    if (!interrupt) return;
    CURL* h = static_cast<CURL*>(handle);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &ClientCallbacks::open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, interrupt);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &ClientCallbacks::close_socket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, interrupt);
}

// A request under way when its task is cancelled may still finish normally, as the task
// expects; only one that stays unanswered past a grace period is cut off.
bool CFTPClient::stop_grace_over() {
    if (!thread_stop_requested()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (stop_seen_ == std::chrono::steady_clock::time_point{}) stop_seen_ = now;
    return now - stop_seen_ > std::chrono::seconds(5);
}

namespace {

bool is_ftp_url(const std::string& url) {
    return url.size() >= 6 && strncasecmp(url.c_str(), "ftp://", 6) == 0;
}

// What one SFTP write hands the library: it sends a write's packets all at once and waits for
// their acknowledgements only then, so a bigger buffer keeps more of a file on the way.
constexpr long kSftpUploadBuffer = 512L * 1024;

// The library runs an SFTP request's last steps (the file's close, the commands after it) in a
// loop of its own that waits on the socket only as long as the request's time limit leaves, and
// without a limit it does not wait at all: it spun about 160 times per file on the close's
// answer. A limit far beyond any real transfer makes it wait; a request never nears it.
constexpr long kSftpRequestLimitSeconds = 7L * 24 * 3600;

bool is_sftp_url(const std::string& url) {
    return url.size() >= 7 && strncasecmp(url.c_str(), "sftp://", 7) == 0;
}

// A URL path starting "%2F" already names its folder from the server's root.
bool spelled_absolute(const std::string& path) {
    return path.size() >= 3 && path[0] == '%' && path[1] == '2' && (path[2] == 'F' || path[2] == 'f');
}

// "scheme://authority" and the path after its first "/" (without that "/").
void split_url(const std::string& url, std::string& origin, std::string& path) {
    auto scheme_end = url.find("://");
    auto slash = url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
    if (slash == std::string::npos) {
        origin = url;
        path.clear();
    } else {
        origin = url.substr(0, slash);
        path = url.substr(slash + 1);
    }
}

}  // namespace

// ---- Call -----------------------------------------------------------------

namespace {

// An https request is checked by the library against its default roots, which on Windows are
// none: the system's are added.
void use_system_roots(CURL* h) {
    if (system_roots_needed()) curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &system_roots_setup);
}

// The handle is driven here rather than by curl_easy_perform, whose wait sleeps a whole second
// whenever the library has neither a socket nor a timer to wait on. 7.88 is in that state
// after an EPSV reply that arrived at once (the data connection's socket does not exist yet),
// which on a quick server cost a second per file. Over SFTP it always names the socket.
constexpr int kIdleWaitMs = 1;
constexpr int kLongestWaitMs = 1000;

CURLcode drive(CURLM* multi, CURL* easy) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running == 0) break;
        long wait = -1;
        curl_multi_timeout(multi, &wait);
        fd_set r, w, e;
        FD_ZERO(&r);
        FD_ZERO(&w);
        FD_ZERO(&e);
        int max_fd = -1;
        curl_multi_fdset(multi, &r, &w, &e, &max_fd);
        if (max_fd < 0 && (wait < 0 || wait > kIdleWaitMs)) wait = kIdleWaitMs;
        if (wait < 0 || wait > kLongestWaitMs) wait = kLongestWaitMs;
        if (wait > 0) curl_multi_poll(multi, nullptr, 0, int(wait), nullptr);
    }
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy) result = m->data.result;
    curl_multi_remove_handle(multi, easy);
    return result;
}

}  // namespace

CFTPClient::Call::Call(CFTPClient& client, bool keep) : c(client) {
    transfer_global_init();
    if (keep && c.handle_ && c.multi_) {
        h = c.handle_;
        multi = static_cast<CURLM*>(c.multi_);
        reply = &c.reply_;
    } else {
        h = curl_easy_init();
        multi = curl_multi_init();
        temporary = true;
        reply = &temp_reply;
        if (!multi && h) {
            curl_easy_cleanup(h);
            h = nullptr;
        }
    }
}

CFTPClient::Call::~Call() {
    if (!h) return;
    curl_easy_reset(h);  // clears every option; the multi handle keeps the connection
    if (!temporary) return;
    // The connection goes with the multi handle, which calls the handle's socket callbacks.
    curl_multi_cleanup(multi);
    curl_easy_cleanup(h);
}

void CFTPClient::Call::common(const std::string& target, bool upload, bool carries_data,
                              bool dir_only) {
    url = target;
    const bool ftp = is_ftp_url(url);
    std::string effective = url;
    bool whole_path = false;
    if (!temporary && ftp) {
        // A file named by its absolute path is stored without leaving the current folder,
        // and the library then still knows which folder that is.
        if (file_path_in_command && c.file_path_in_command) {
            effective = c.absolute_url(url);
            whole_path = !effective.empty();
        }
        if (!whole_path) effective = c.kept_url(url);
    }
    curl_easy_setopt(h, CURLOPT_URL, effective.c_str());
    curl_easy_setopt(h, CURLOPT_UPLOAD, upload ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ClientCallbacks::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // One CWD straight to the folder; the library itself skips a CWD into the
    // folder it is already in and a TYPE that is already set.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD,
                     long(whole_path ? CURLFTPMETHOD_NOCWD : CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, c.connect_timeout);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, c.response_timeout);
    if (ftp && secure(h, carries_data && GetActiveMode()))
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    if (is_sftp_url(url)) {
        server = sftp_server_of_url(url);
        curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYFUNCTION, &ClientCallbacks::host_key);
        curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, &server);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, kSftpRequestLimitSeconds);
        library_error[0] = '\0';
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, library_error);
        if (upload) curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kSftpUploadBuffer);
        const auto key = ssh_login_key(server);
        login_key = key.has_value();
        if (key) {
            // The key alone: a refused key must not turn into a password attempt. "" lets the
            // library derive the public key from the private one.
            curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
            curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, key->file.c_str());
            curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, "");
            curl_easy_setopt(h, CURLOPT_KEYPASSWD, key->passphrase.c_str());
            // The library's reason for a refused key is only in its informational text.
            key_failure.clear();
            curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &ClientCallbacks::key_debug);
            curl_easy_setopt(h, CURLOPT_DEBUGDATA, &key_failure);
            curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        } else {
            // Servers that check the password through PAM often ask for it only as a
            // keyboard-interactive question; the library answers that with the password.
            curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        }
    } else if (!ftp) {
        use_system_roots(h);
    }
    // A folder URL without a body request: login, CWD and the commands, no data connection.
    if (dir_only) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    // The callback runs even while nothing arrives, which is what lets a cancel end a request
    // that a server accepted and never answers.
    c.listener_ = nullptr;
    c.stop_seen_ = {};
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ClientCallbacks::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &c);
    c.watch_sockets(h);
    if (ftp) {
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &ClientCallbacks::debug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, reply);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    }
}

namespace {

// Before 8.0.0 the library sends an active-mode (PORT) data connection unencrypted even after
// "PROT P": the file's bytes would cross the wire in clear text.
bool active_mode_keeps_tls() {
    static const bool fixed = curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000;
    return fixed;
}

}  // namespace

// Encryption for an ftp:// request; returns whether the request may use active mode. Once a
// server has had TLS in this run, every later connection to it demands TLS: a retry, the
// passive/active fall-back or another thread never falls back to plain text.
bool CFTPClient::Call::secure(CURL* handle, bool active_wanted) {
    server = ftp_server_of_url(url);
    const FtpSecurity mode = GetFtpSecurity();
    tls_level = mode == FtpSecurity::plain ? long(CURLUSESSL_NONE)
                : mode == FtpSecurity::tls_required || tls_server_seen(server)
                    ? long(CURLUSESSL_ALL)
                    : long(CURLUSESSL_TRY);
    // A server that refused TLS earlier in this run refuses it again: asking on every new
    // connection (AUTH TLS, then AUTH SSL) only costs two round trips each time. A kept
    // connection keeps the level it was opened with, or the library would open another.
    const bool kept_try = !temporary && c.kept_tls_server_ == server &&
                          c.kept_tls_level_ == long(CURLUSESSL_TRY);
    if (tls_level == long(CURLUSESSL_TRY) && plain_login_seen(server) && !kept_try)
        tls_level = long(CURLUSESSL_NONE);
    bool active = active_wanted;
    if (active && tls_level != long(CURLUSESSL_NONE) && !active_mode_keeps_tls()) {
        // A server known to refuse TLS may still have its active mode; with encryption the
        // data connection stays passive.
        if (tls_level == long(CURLUSESSL_TRY) && plain_login_seen(server))
            tls_level = long(CURLUSESSL_NONE);
        else
            active = false;
    }
    if (!temporary) {
        c.kept_tls_server_ = server;
        c.kept_tls_level_ = tls_level;
    }
    curl_easy_setopt(handle, CURLOPT_USE_SSL, tls_level);
    if (tls_level == long(CURLUSESSL_NONE)) return active;
    if (!c.tls_) c.tls_ = std::make_unique<TlsWatch>();
    TlsWatch& w = *c.tls_;
    w.server = server;
    w.host = server.substr(0, server.rfind(':'));
    if (w.host.size() > 2 && w.host.front() == '[' && w.host.back() == ']')
        w.host = w.host.substr(1, w.host.size() - 2);
    w.pin = trusted_certificate(server);
    w.ca_file = ftp_ca_file();
    w.before_request();
    curl_easy_setopt(handle, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    // TLS 1.2, whose session every data connection can resume (see ftp_security.h).
    curl_easy_setopt(handle, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    // Data connections resume the control connection's TLS session: servers may insist.
    curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 1L);
    if (!w.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, w.ca_file.c_str());
    // A pinned server is checked by tls_check.cpp alone (fingerprint, else the full check);
    // any other by the library against the roots and the host name.
    const long verify = w.pin.empty() ? 1L : 0L;
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, verify);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &tls_context_setup);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &w);
    return active;
}

int CFTPClient::Call::after_tls(int result) {
    if (server.empty()) return result;
    TlsWatch* w = tls_level != long(CURLUSESSL_NONE) ? c.tls_.get() : nullptr;
    const bool handshook = w && w->handshakes > 0;
    if (w && w->seen && (!w->last_ok || result == CURLE_PEER_FAILED_VERIFICATION)) {
        // Refused by our check (the handshake breaks off) or by the library's host-name check.
        CertificateInfo info = w->leaf;
        if (info.problem.empty())
            info.problem = transfer_tr("the certificate was issued for another host name");
        note_rejected_certificate(info);
        return CURLE_PEER_FAILED_VERIFICATION;
    }
    if (handshook && w->last_ok) note_tls_server(server);
    // The login of this request went out without TLS.
    if (reply && reply->user_sent && !handshook && tls_level != long(CURLUSESSL_ALL))
        note_plain_login(server);
    return result;
}

void CFTPClient::Call::progress_to(CTransferListener* listener) {
    c.listener_ = listener;
}

int CFTPClient::Call::perform() {
    if (reply) reply->user_sent = false;
    int r = after_tls(drive(multi, h));
    if (r == CURLE_FAILED_INIT && is_sftp_url(url)) note_ssh_setup_failure(library_error);
    if (r == CURLE_LOGIN_DENIED) {
        if (login_key)
            note_key_login_failure(server, key_failure);
        else
            forget_key_login_problem();
    }
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    c.last_result_ = r;
    c.last_response_code_ = code;
    if (!temporary && is_ftp_url(url)) c.remember_entry_path(h, url);
    return r;
}

int CFTPClient::Call::perform_with_retry(const std::function<void()>& before_attempt) {
    constexpr int kAttempts = 3;
    int result = 0;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // A retry never reuses a connection that may be the one that failed.
        if (attempt > 1) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        if (before_attempt) before_attempt();
        result = perform();
        if (transfer_result_is_final(result, c.last_response_code_)) break;
        if (c.interrupt && c.interrupt->interrupted()) break;  // cut off on purpose
        // A stream that has started cannot be replayed.
        if (c.source_ && c.source_->BytesConsumed() != 0) break;
        if (attempt < kAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return result;
}

// ---- CFTPClient -----------------------------------------------------------

CFTPClient::CFTPClient() { transfer_global_init(); }

// Callers Close kept handles; one left open is released here rather than leaked.
CFTPClient::~CFTPClient() { Close(); }

bool CFTPClient::Open() {
    transfer_global_init();
    if (!handle_) handle_ = curl_easy_init();
    if (!multi_) multi_ = curl_multi_init();
    return handle_ != nullptr && multi_ != nullptr;
}

bool CFTPClient::Close() {
    // The kept connection lives in the multi handle and closes with it.
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    if (handle_) curl_easy_cleanup(handle_);
    multi_ = nullptr;
    handle_ = nullptr;
    reply_.clear();
    entry_origin_.clear();
    entry_path_.clear();
    last_origin_.clear();
    last_dir_.clear();
    last_absolute_ = false;
    kept_tls_server_.clear();
    kept_tls_level_ = -1;
    return true;
}

std::string CFTPClient::GetLastCurlError() const {
    return curl_easy_strerror(static_cast<CURLcode>(last_result_));
}

std::string CFTPClient::GetLastResponse() const { return handle_ ? reply_.line : std::string(); }

std::string CFTPClient::absolute_url(const std::string& url) const {
    std::string origin, path;
    split_url(url, origin, path);
    if (spelled_absolute(path)) return url;
    if (entry_path_.empty() || entry_path_[0] != '/' || origin != entry_origin_) return {};
    std::string folder = url_path_escape(entry_path_.substr(1));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return origin + "/%2F" + folder + path;
}

// On a kept connection a change of folder costs one CWD only when the folder is
// absolute: a relative one makes the library first CWD back to the login folder.
// So once the login folder (PWD at login) is known, new folders go out as
// "/%2F<login folder>/<path>"; the same folder as last time keeps its spelling.
std::string CFTPClient::kept_url(const std::string& url) {
    std::string origin, path;
    split_url(url, origin, path);
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const bool same_folder = origin == last_origin_ && dir == last_dir_;
    last_origin_ = origin;
    last_dir_ = dir;
    const bool can_be_absolute = !spelled_absolute(path) && !entry_path_.empty() &&
                                 entry_path_[0] == '/' && origin == entry_origin_;
    if (!same_folder) last_absolute_ = can_be_absolute;
    if (!last_absolute_ || !can_be_absolute) return url;
    return absolute_url(url);
}

void CFTPClient::remember_entry_path(void* handle, const std::string& url) {
    char* entry = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_FTP_ENTRY_PATH, &entry) != CURLE_OK || !entry) return;
    const size_t n = std::strlen(entry);
    if (n == 0 || n > kMaxReplyLine) return;
    std::string path;
    split_url(url, entry_origin_, path);
    entry_path_.assign(entry, n);
}

int CFTPClient::transfer_download(const std::string& url, std::string& out, long timeout_seconds,
                                  bool keep, bool retry, CTransferListener* listener,
                                  std::size_t limit, bool single_shot) {
    Call call(*this, keep && !single_shot);
    if (!call.h) return last_result_ = CURLE_FAILED_INIT;
    call.common(url, false, true, false);
    if (timeout_seconds != -1) curl_easy_setopt(call.h, CURLOPT_TIMEOUT, timeout_seconds);
    call.progress_to(listener);
    body_limit_ = limit;
    // Each attempt starts from an empty body, so a retry never appends to a partial one.
    auto fresh_body = [this] {
        buffer_.clear();
        body_overflow_ = false;
    };
    int result;
    if (retry) {
        result = call.perform_with_retry(fresh_body);
    } else {
        fresh_body();
        result = call.perform();
    }
    listener_ = nullptr;
    if (result == CURLE_OK) out = buffer_;
    return result;
}

TransferResult CFTPClient::Get(const std::string& url, std::string& out, bool retry) {
    return TransferResult(
        transfer_download(url, out, -1, false, retry, nullptr, kMaxBodyBytes, true));
}

TransferResult CFTPClient::GetWithProgress(const std::string& url, CTransferListener* listener,
                                std::string& out, bool keep) {
    return TransferResult(
        transfer_download(url, out, -1, keep, true, listener, kMaxBodyBytes, false));
}

TransferResult CFTPClient::FTPList(const std::string& folder_url, std::string& out,
                                   long timeout_seconds, bool keep) {
    return TransferResult(transfer_download(folder_url, out, timeout_seconds, keep, false,
                                            nullptr, kMaxListingBytes, false));
}

TransferResult CFTPClient::PutData(const std::string& file_url, const char* data, std::size_t length,
                        bool retry, bool keep) {
    buffer_.assign(data, length);
    Call call(*this, keep);
    if (!call.h) return TransferResult(last_result_ = CURLE_FAILED_INIT);
    call.common(file_url, true, true, false);
    curl_easy_setopt(call.h, CURLOPT_READFUNCTION, &ClientCallbacks::read_buffer);
    curl_easy_setopt(call.h, CURLOPT_READDATA, this);
    curl_easy_setopt(call.h, CURLOPT_INFILESIZE_LARGE, curl_off_t(length));
    // The data is in memory, so every attempt sends all of it again.
    auto rewind = [this] { read_position_ = 0; };
    if (retry) return TransferResult(call.perform_with_retry(rewind));
    rewind();
    return TransferResult(call.perform());
}

TransferResult CFTPClient::PutFile(const std::string& file_url, CUploadSource* source,
                        CTransferListener* listener, std::int64_t size, bool keep) {
    source_ = source;
    Call call(*this, keep);
    if (!call.h) {
        source_ = nullptr;
        return TransferResult(last_result_ = CURLE_FAILED_INIT);
    }
    call.file_path_in_command = true;
    call.common(file_url, true, true, false);
    curl_easy_setopt(call.h, CURLOPT_READFUNCTION, &ClientCallbacks::read_source);
    curl_easy_setopt(call.h, CURLOPT_READDATA, this);
    if (size != -1) curl_easy_setopt(call.h, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    call.progress_to(listener);
    if (listener)
        listener->OnProgress(0, 0, double(size), 0, progress_label, progress_index, progress_count);
    read_position_ = 0;
    int result = call.perform_with_retry(nullptr);
    if (listener && result == CURLE_OK)
        listener->OnProgress(0, 0, double(size), double(size), progress_label, progress_index,
                             progress_count);
    listener_ = nullptr;
    source_ = nullptr;
    return TransferResult(result);
}

TransferResult CFTPClient::PostForm(const std::string& url, const CFormData& form,
                                    std::string& out) {
    Call call(*this, false);
    if (!call.h) return TransferResult(last_result_ = CURLE_FAILED_INIT);
    CURL* h = call.h;
    curl_mime* mime = curl_mime_init(h);
    if (!mime) return TransferResult(last_result_ = CURLE_OUT_OF_MEMORY);
    for (const auto& f : form.fields()) {
        curl_mimepart* part = curl_mime_addpart(mime);
        if (!part || curl_mime_name(part, f.name.c_str()) != CURLE_OK ||
            curl_mime_data(part, f.value, f.length) != CURLE_OK) {
            curl_mime_free(mime);
            return TransferResult(last_result_ = CURLE_OUT_OF_MEMORY);
        }
    }
    call.url = url;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // UPLOAD 0 selects GET, so it has to come before the form selects POST.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    use_system_roots(h);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connect_timeout);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ClientCallbacks::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    // As for every other request: the thread's stop check and the interrupt can end a post
    // nobody answers.
    listener_ = nullptr;
    stop_seen_ = {};
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ClientCallbacks::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    watch_sockets(h);
    body_limit_ = kMaxBodyBytes;
    buffer_.clear();
    int result = call.perform();
    curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
    curl_mime_free(mime);
    if (result == CURLE_OK) out = buffer_;
    return TransferResult(result);
}

}  // namespace tv
