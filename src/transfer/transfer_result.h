#pragma once
// What an operation of the transfer client ended with. Callers ask what happened by name; the
// library's own number stays behind number(), for the log lines and reports that have always
// shown it.
namespace tv {

class TransferResult {
public:
    constexpr TransferResult() = default;
    // Only the transfer layer makes results from the library's numbers (and tests of it).
    explicit constexpr TransferResult(int library_code) : code_(library_code) {}

    constexpr bool ok() const { return code_ == 0; }
    // Stopped by the progress listener, the upload source or the task's stop check.
    constexpr bool aborted() const { return code_ == kAborted; }
    constexpr bool host_unknown() const { return code_ == kCouldntResolveHost; }
    constexpr bool cannot_connect() const { return code_ == kCouldntConnect; }
    constexpr bool timed_out() const { return code_ == kTimedOut; }
    // The server could not be reached at all (name, connection or time-out).
    constexpr bool unreachable() const {
        return host_unknown() || cannot_connect() || timed_out();
    }
    // The user name or password was refused (older libraries said 10, newer ones 67).
    constexpr bool login_refused() const { return code_ == kLoginDeniedOld || code_ == kLoginDenied; }
    constexpr bool unknown_user() const { return code_ == kUnknownUser; }
    // The server refused to enter or list a folder.
    constexpr bool access_denied() const { return code_ == kAccessDenied; }
    constexpr bool data_connection_failed() const { return code_ == kRecvError; }
    // Sending broke off (a lost connection or a full disk on the server).
    constexpr bool send_failed() const { return code_ == kSendError; }

    // The server's certificate did not pass (see ftp_security.h for the one refused).
    constexpr bool certificate_refused() const { return code_ == kPeerFailedVerification; }
    // Encryption is required and the server does not offer it.
    constexpr bool tls_unavailable() const { return code_ == kUseSslFailed; }
    // An SFTP session could not be set up (see ssh_host_keys.h for why).
    constexpr bool session_setup_failed() const { return code_ == kFailedInit; }

    // For log lines and reports only, never for decisions.
    constexpr int number() const { return code_; }

    constexpr bool operator==(const TransferResult&) const = default;

private:
    static constexpr int kFailedInit = 2;
    static constexpr int kCouldntResolveHost = 6;
    static constexpr int kCouldntConnect = 7;
    static constexpr int kAccessDenied = 9;
    static constexpr int kLoginDeniedOld = 10;
    static constexpr int kUnknownUser = 12;
    static constexpr int kTimedOut = 28;
    static constexpr int kAborted = 42;
    static constexpr int kSendError = 55;
    static constexpr int kRecvError = 56;
    static constexpr int kPeerFailedVerification = 60;
    static constexpr int kUseSslFailed = 64;
    static constexpr int kLoginDenied = 67;

    int code_ = 0;
};

}  // namespace tv
