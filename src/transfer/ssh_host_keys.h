#pragma once
// Host keys of SFTP servers, the counterpart of the certificate trust of encrypted FTP. Shared
// by every client on every thread.
//
// A connection goes on only with the key trusted for its server ("host:port") in this run;
// otherwise it ends during the key exchange, before any login is sent, and the key is
// remembered (rejected_host_key) so that the caller can show it and ask whether to trust it.
// A server whose key differs from the one trusted for it is refused the same way, marked
// `changed`: the caller warns and never offers to go on.
#include <cstddef>
#include <optional>
#include <string>

namespace tv {

struct HostKeyInfo {
    std::string server;       // "host:port"
    std::string type;         // "ED25519", "RSA", "ECDSA", ...
    std::string fingerprint;  // "SHA256:" and the unpadded base64 of the key's SHA-256
    bool changed = false;     // another key is trusted for this server
};

// "host:port" of an sftp:// address (host lower-cased, port 22 when it names none); empty for
// other addresses.
std::string sftp_server_of_url(const std::string& url);

// The fingerprint of a key as the server sends it, in the form `ssh-keygen -l` prints.
std::string host_key_fingerprint(const unsigned char* key, std::size_t length);
// The fingerprint as a user may type it ("SHA256:" in any case, then 43 base64 characters,
// padding allowed); false for anything else.
bool normalise_host_key_fingerprint(const std::string& text, std::string& out);

// The key trusted for a server in this run ("" when none).
void trust_host_key(const std::string& server, const std::string& fingerprint);
std::string trusted_host_key(const std::string& server);

// Decides a key offered by a server: true when it is the trusted one; otherwise it is noted as
// rejected. `type` is the library's key type.
bool check_host_key(const std::string& server, int type, const unsigned char* key, std::size_t length);
std::optional<HostKeyInfo> rejected_host_key(const std::string& server);

// Why the last SFTP session that could not be set up failed (the library then gives only
// "failed initialization"), noted by the client from the library's text; for the message.
enum class SshSetupFailure {
    no_common_method,  // the key exchange found no encryption or host key method both know
    no_sftp,           // the login worked, but the account offers no SFTP
    broken_off,        // the server ended the connection while it was being set up
};
void note_ssh_setup_failure(const std::string& library_text);
std::optional<SshSetupFailure> last_ssh_setup_failure();
std::string ssh_setup_failure_message(SshSetupFailure failure);

// Forgets every trusted and rejected key and the setup failure (tests; a new run).
void reset_host_keys();

// The lines shown with a host key question or refusal.
std::string host_key_description(const HostKeyInfo& info);

}  // namespace tv
