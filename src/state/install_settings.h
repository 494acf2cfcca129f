#pragma once
// The user's choices of where the package goes, the addresses derived from them,
// the presets file and the saved-settings values of an installation record.
#include <cstdint>
#include <ctime>
#include <string>

#include "transfer/ftp_security.h"

namespace tv {

class RecordStore;

// How the package files reach an FTP account: automatic (as one archive unpacked on the server
// when the package asks for it and the server allows it), archive (whenever the server allows
// it) or files (always one upload per file).
enum class UploadMode { automatic, archive, files };
// "auto", "archive", "files"
const char* upload_mode_name(UploadMode mode);
bool parse_upload_mode(const std::string& text, UploadMode& mode);

struct InstallSettings {
    bool remote = false;
    std::string package_folder_name;     // starts as the package's archive folder name
    std::string local_dir;
    std::string http_url = "http://";
    std::string http_user;
    std::string http_password;           // never saved
    std::string ftp_host;
    int ftp_port = 21;
    std::string ftp_user;
    std::string ftp_password;            // never saved
    std::string ftp_dir;
    // Encryption of every FTP connection; saved as "ftp_security" (records without it load
    // as tls-if-offered).
    FtpSecurity ftp_security = FtpSecurity::tls_if_offered;
    // SFTP (SSH) instead of FTP for the account; saved as "protocol" ("ftp" or "sftp").
    bool sftp = false;
    // Over SFTP, the private key that logs in instead of the password; saved as "ssh_key_file"
    // (empty: the password).
    std::string ssh_key_file;
    std::string ssh_key_passphrase;      // never saved, logged or shown
    bool needs_web_address = false;
    std::string work_folder_name;        // "tarvolo-work-dir-<seconds>"
    UploadMode upload_mode = UploadMode::automatic;  // chosen per run, not saved
};

// Set and read by the engine and the pages; all cleared at start and on "start over".
struct CheckFlags {
    bool clash_accepted = false;
    bool work_folders_created = false;
    bool account_checked = false;
    bool web_checked = false;
    std::uint8_t web_result = 0;
    bool loader_client_route = false;
    void clear() { *this = CheckFlags{}; }
};

// A value copy of the settings taken for a task, plus three derived texts.
struct SettingsSnapshot : InstallSettings {
    std::string work_path;               // work_path(false) when the copy was taken
    std::string utility_file_1;          // names of the package's helper scripts
    std::string setup_script;
};

SettingsSnapshot make_snapshot(const InstallSettings& s, const std::string& utility_file_1,
                               const std::string& setup_script);

// Journal kinds; two snapshots describe the same target when these fields agree.
enum : int { kKindFtp = 1, kKindLocal = 2 };
bool same_target(int kind, const InstallSettings& a, const InstallSettings& b);

// "tarvolo-work-dir-<seconds since 1970>"
std::string work_folder_name_for(std::time_t now);

// Presets: "key value" lines; applies known keys, clears ftp_password, deletes the file.
// False when the file cannot be opened.
bool read_presets(const std::string& path, InstallSettings& s);

// Saved-settings values under the store's current key.
bool save_settings(RecordStore& store, const InstallSettings& s);
SettingsSnapshot load_settings(const RecordStore& store);
// Copies the fields a previous installation decides into `target`.
void apply_settings(InstallSettings& target, const InstallSettings& loaded);
// Makes the transfer layer use the settings' FTP security, with the certificate fingerprint
// (or, over SFTP, the host key) the user trusted for their server, if any (from the record
// store), and over SFTP the settings' login key for every connection to the server.
void prepare_ftp_security(const InstallSettings& s);
void prepare_ftp_security(const std::string& host, int port, FtpSecurity security);
// The host key this user trusted for the SFTP server, if any, trusted for this run too.
void prepare_sftp_host_key(const std::string& host, int port);
// "host:port" of the account's SFTP server, as the host key trust names it.
std::string sftp_server(const InstallSettings& s);

// Derived addresses.
std::string work_path(const InstallSettings& s, bool escape);
std::string mode_test_path(const InstallSettings& s);
std::string ftp_url(const InstallSettings& s);
std::string ftp_login_url(const InstallSettings& s);       // carries the password: never log
std::string ftp_login_dir_url(const InstallSettings& s);   // carries the password: never log
std::string web_base_url(const InstallSettings& s);        // may carry the web login: never log
std::string utility_file_1_url(const SettingsSnapshot& s);
std::string setup_script_url(const SettingsSnapshot& s);
std::string loader_helper_url(const InstallSettings& s);
std::string web_host(const InstallSettings& s);
std::string context_line(const InstallSettings& s);

}  // namespace tv
