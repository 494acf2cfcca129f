/*
 * Turns the user's target choices into snapshots, stored values and the addresses used for
 * transfers and web requests. A saved installation comes back through load_settings() into a fresh
 * snapshot, and apply_settings() then copies just the recorded fields into the live settings. The
 * prepare functions hand the transfer layer the security mode, stored trust and login key for a
 * server. The address builders work from the fields alone and build on each other, so a change to
 * web_base_url() or work_path() reaches the script addresses too.
 */
#include "state/install_settings.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/ssh_login_key.h"
#include "state/trusted_certificates.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/record_store.h"
#include "transfer/encoders.h"

namespace tv {
namespace {

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Host, port and path part of an address after "://"; npos when there is none.
std::size_t after_scheme(const std::string& url) {
    std::size_t p = url.find("://");
    if (p == std::string::npos || p + 3 >= url.size()) return std::string::npos;
    return p + 3;
}

}  // namespace

SettingsSnapshot make_snapshot(const InstallSettings& s, const std::string& utility_file_1,
                               const std::string& setup_script) {
    SettingsSnapshot snap;
    // Assigns the whole base part in one go, so a field added to InstallSettings is copied without
    // a change here.
    static_cast<InstallSettings&>(snap) = s;
    snap.work_path = work_path(s, false);
    snap.utility_file_1 = utility_file_1;
    snap.setup_script = setup_script;
    return snap;
}

// Web address, protocol and encryption are not compared, so changing just those does not make
// journal entries count as made elsewhere. An unknown kind reports the same target.
bool same_target(int kind, const InstallSettings& a, const InstallSettings& b) {
    if (kind == kKindFtp)
        return a.ftp_dir == b.ftp_dir && a.ftp_host == b.ftp_host && a.ftp_password == b.ftp_password &&
               a.ftp_user == b.ftp_user && a.ftp_port == b.ftp_port;
    if (kind == kKindLocal) return a.local_dir == b.local_dir;
    return true;
}

std::string work_folder_name_for(std::time_t now) {
    return "tarvolo-work-dir-" + std::to_string(static_cast<long long>(now));
}

bool read_presets(const std::string& path, InstallSettings& s) {
    std::FILE* f = open_stream(path, "r");
    if (!f) return false;
    char buf[1024];  // lines longer than 1023 bytes are taken in pieces
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        if (line.empty() || line == "\n") continue;
        // The key ends at the first blank, so a line without one is skipped and a line starting
        // with one has an empty key that matches nothing. A known key followed by blanks alone
        // sets its field to empty.
        std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        std::string key = line.substr(0, blank);
        std::string value = trim(line.substr(blank + 1));
        if (key == "ftp-host")
            s.ftp_host = value;
        else if (key == "ftp-user")
            s.ftp_user = value;
        else if (key == "ftp-dir")
            s.ftp_dir = value;
        else if (key == "http-url")
            s.http_url = value;
        else if (key == "local-dir")
            s.local_dir = value;
    }
    s.ftp_password.clear();
    std::fclose(f);
    remove_file(path);
    return true;
}

bool save_settings(RecordStore& store, const InstallSettings& s) {
    store.write_text("ftp_host", s.ftp_host);
    store.write_text("ftp_dir", s.ftp_dir);
    store.write_text("ftp_user", s.ftp_user);
    store.write_int("ftp_port", s.ftp_port);
    store.write_text("package_folder_name", s.package_folder_name);
    // An empty address is how the record says that none is needed; load_settings() derives
    // needs_web_address from it. Writing the unused text would turn the flag on at the next load.
    store.write_text("http_url", s.needs_web_address ? s.http_url : std::string());
    store.write_text("local_dir", s.local_dir);
    store.write_text("install_type", s.remote ? "remote" : "local");
    store.write_text("ftp_security", ftp_security_name(s.ftp_security));
    store.write_text("protocol", s.sftp ? "sftp" : "ftp");
    store.write_text("ssh_key_file", s.sftp ? s.ssh_key_file : std::string());
    // The result is that of the flush alone; the single writes are not checked.
    return store.flush();
}

SettingsSnapshot load_settings(const RecordStore& store) {
    SettingsSnapshot s;
    s.ftp_host = store.read_text("ftp_host", "");
    s.ftp_dir = store.read_text("ftp_dir", "");
    s.ftp_user = store.read_text("ftp_user", "");
    s.ftp_port = static_cast<int>(store.read_int("ftp_port", 21));
    s.package_folder_name = store.read_text("package_folder_name", "");
    s.http_url = store.read_text("http_url", "");
    s.local_dir = store.read_text("local_dir", "");
    s.remote = store.read_text("install_type", "") == "remote";
    s.needs_web_address = !s.http_url.empty();
    // Older records have no value, and an unknown one keeps the default.
    parse_ftp_security(store.read_text("ftp_security", ""), s.ftp_security);
    s.sftp = store.read_text("protocol", "ftp") == "sftp";
    s.ssh_key_file = store.read_text("ssh_key_file", "");
    return s;
}

// Passwords, the key passphrase, the web user, the work folder name and the upload mode are not in
// a record, so the target keeps its own. A newly saved field has to be added here as well as in
// save_settings() and load_settings().
void apply_settings(InstallSettings& t, const InstallSettings& l) {
    t.ftp_dir = l.ftp_dir;
    t.ftp_user = l.ftp_user;
    t.ftp_host = l.ftp_host;
    t.ftp_port = l.ftp_port;
    t.package_folder_name = l.package_folder_name;
    t.http_url = l.http_url;
    t.local_dir = l.local_dir;
    t.remote = l.remote;
    t.needs_web_address = l.needs_web_address;
    t.ftp_security = l.ftp_security;
    t.sftp = l.sftp;
    t.ssh_key_file = l.ssh_key_file;
}

void prepare_ftp_security(const InstallSettings& s) {
    prepare_ftp_security(s.ftp_host, s.ftp_port, s.ftp_security);
    if (!s.sftp) return;
    prepare_sftp_host_key(s.ftp_host, s.ftp_port);
    // The login key is filed under the name sftp_server() builds, from the same address form that
    // prepare_sftp_host_key() uses, so both refer to one server.
    use_ssh_login_key(sftp_server(s), s.ssh_key_file, s.ssh_key_passphrase);
}

void prepare_sftp_host_key(const std::string& host, int port) {
    const std::string server = sftp_server_of_url("sftp://" + host + ":" + std::to_string(port) + "/");
    // Stored trust is brought in only when this run has none for the server, so a key accepted
    // during the run is not replaced by an older stored one.
    if (trusted_host_key(server).empty()) {
        const std::string stored = load_trusted_host_key(server);
        if (!stored.empty()) trust_host_key(server, stored);
    }
}

std::string sftp_server(const InstallSettings& s) {
    return sftp_server_of_url("sftp://" + s.ftp_host + ":" + std::to_string(s.ftp_port) + "/");
}

void prepare_ftp_security(const std::string& host, int port, FtpSecurity security) {
    SetFtpSecurity(security);
    const std::string server = ftp_server_key(host, port);
    // Same rule as for host keys: a certificate trusted in this run takes precedence over the
    // stored one.
    if (trusted_certificate(server).empty()) {
        const std::string stored = load_trusted_certificate(server);
        if (!stored.empty()) trust_certificate(server, stored);
    }
}

const char* upload_mode_name(UploadMode mode) {
    switch (mode) {
    case UploadMode::archive: return "archive";
    case UploadMode::files: return "files";
    default: return "auto";
    }
}

// Compares against upload_mode_name(), so both directions share one set of words. A new mode needs
// a case there and a place in this list, or it is named "auto" and cannot be parsed. On false,
// mode is unchanged.
bool parse_upload_mode(const std::string& text, UploadMode& mode) {
    for (UploadMode m : {UploadMode::automatic, UploadMode::archive, UploadMode::files}) {
        if (text == upload_mode_name(m)) {
            mode = m;
            return true;
        }
    }
    return false;
}

// Package folder "shop" and work folder "w" give "shop/w"; without a package folder it is "w", and
// without a work folder the result is empty. Only the package folder is escaped.
std::string work_path(const InstallSettings& s, bool escape) {
    if (s.work_folder_name.empty()) return {};
    std::string out = escape ? url_escape(s.package_folder_name) : s.package_folder_name;
    if (!out.empty()) out += '/';
    return out + s.work_folder_name;
}

std::string mode_test_path(const InstallSettings& s) { return work_path(s, false) + "/modetestdir"; }

std::string ftp_url(const InstallSettings& s) {
    return std::string(s.sftp ? "sftp://" : "ftp://") + s.ftp_host + ":" + std::to_string(s.ftp_port) + "/" +
           s.ftp_dir;
}

// Over SFTP a path is from the server's root unless it starts below "~", the login folder;
// FTP paths are below the login folder already.
std::string ftp_login_url(const InstallSettings& s) {
    // User and password are escaped because a raw ":", "@" or "/" in them would be taken as the
    // end of the field.
    return std::string(s.sftp ? "sftp://" : "ftp://") + url_escape(s.ftp_user) + ":" + url_escape(s.ftp_password) +
           "@" + s.ftp_host + ":" + std::to_string(s.ftp_port) + (s.sftp ? "/~" : "");
}

std::string ftp_login_dir_url(const InstallSettings& s) {
    return ftp_login_url(s) + "/" + url_path_escape(s.ftp_dir);
}

std::string web_base_url(const InstallSettings& s) {
    if (s.http_user.empty()) return spaces_to_20(s.http_url);
    std::size_t rest = after_scheme(s.http_url);
    if (rest == std::string::npos) return {};
    return s.http_url.substr(0, rest) + url_escape(s.http_user) + ":" + url_escape(s.http_password) + "@" +
           spaces_to_20(s.http_url.substr(rest));
}

std::string utility_file_1_url(const SettingsSnapshot& s) {
    // No separator is put between the base and the work path, so http_url has to end with a slash.
    return web_base_url(s) + spaces_to_20(s.work_path) + "/" + spaces_to_20(s.utility_file_1);
}

std::string setup_script_url(const SettingsSnapshot& s) {
    return web_base_url(s) + spaces_to_20(s.work_path) + "/" + spaces_to_20(s.setup_script);
}

std::string loader_helper_url(const InstallSettings& s) {
    std::string folder = s.package_folder_name.empty() ? std::string() : s.package_folder_name + "/";
    return web_base_url(s) + folder + "veltrax/veltrax-loader-helper.php";
}

std::string web_host(const InstallSettings& s) {
    std::size_t rest = after_scheme(s.http_url);
    if (rest == std::string::npos) return {};
    std::size_t slash = s.http_url.find('/', rest);
    return s.http_url.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
}

// Goes into the log with journal entries, so the user names and passwords are left out.
std::string context_line(const InstallSettings& s) {
    return s.ftp_host + "\t" + std::to_string(s.ftp_port) + "\t" + s.http_url + "\t" + s.local_dir;
}

}  // namespace tv
