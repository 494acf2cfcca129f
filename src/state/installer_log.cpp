/*
 * Writes a time-stamped text log, one file per run, and clears out old ones. open_new() looks for
 * a free name and opens it through open(); from then on write() formats a line, passes it through
 * the login redaction and appends it under lock_. While no file is open, write() drops its text
 * silently, so callers need no check. File names carry the start time in seconds, which
 * remove_old_logs() reads back to judge age.
 */
#include "state/installer_log.h"

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "transfer/encoders.h"
#include "platform/sem_guard.h"

namespace tv {
namespace {

bool only_white_space(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    return true;
}

}  // namespace

// remove_old_logs() parses this name; a changed prefix there or here would make fresh logs look as
// if they had no stamp, and they would be deleted.
std::string log_file_name(std::time_t now) {
    return "VeltraxInstallerLog_" + std::to_string(static_cast<long long>(now)) + ".txt";
}

std::string log_folder(const std::string& program_folder) { return parent_folder(program_folder); }

std::string format_log_line(std::string_view text, std::time_t when) {
    // Spacing such as "\n\n" goes out without a stamp, and so does empty text.
    if (only_white_space(text)) return std::string(text);
    const LocalTime t = local_time(when);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d/%02d/%02d %02d:%02d:%02d] ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string line(stamp);
    line.append(text);
    return line;
}

InstallerLog::~InstallerLog() {
    if (fd_ >= 0) close_file(fd_);
}

// Returns whether a matching file was found, not whether one was deleted.
bool InstallerLog::remove_old_logs(const std::string& folder, std::time_t now) {
    if (path_kind(folder) != PathKind::folder) return false;
    static const char prefix[] = "VeltraxInstaller";
    static const char suffix[] = ".txt";
    bool matched = false;
    for (const std::string& name : folder_names(folder)) {
        std::size_t pl = sizeof prefix - 1, sl = sizeof suffix - 1;
        // The length test comes first because the suffix position would wrap below zero for a
        // shorter name.
        if (name.size() < pl + sl || name.compare(0, pl, prefix) != 0 ||
            name.compare(name.size() - sl, sl, suffix) != 0)
            continue;
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
        const PathKind kind = path_kind(path);
        if (kind == PathKind::missing || kind == PathKind::folder) continue;
        matched = true;
        long long stamp = 0;
        // A log stamped 1000 is kept up to now = 87400 and removed from 87401 on. A matching name
        // without a readable stamp is removed whatever its age.
        if (std::sscanf(name.c_str(), "VeltraxInstallerLog_%lli", &stamp) != 1 ||
            stamp + 86400 < static_cast<long long>(now))
            remove_file(path);  // a file that cannot be deleted stays
    }
    return matched;
}

bool InstallerLog::open(const std::string& path) {
    SemGuard hold(lock_);
    if (fd_ >= 0) close_file(fd_);
    // Never through a link or into a file someone put there: the log holds account names.
    fd_ = open_for_writing(path, WriteOpen::append_new, true);
    if (fd_ < 0) return false;
    // Set on success only, so after a failed open read_all() still refers to the earlier file.
    path_ = path;
    return true;
}

bool InstallerLog::open_new(const std::string& folder, std::time_t now) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    // Two runs started in the same second share a folder, and the name counts seconds.
    constexpr int kTries = 100;
    // If the name for second 100 is taken, 101 is tried next, up to 100 names in all. The stamp
    // can thus lie slightly ahead of the clock.
    for (int k = 0; k < kTries; ++k) {
        const std::string path = dir + log_file_name(now + k);
        if (open(path)) return true;
        if (path_kind(path) == PathKind::missing) return false;  // not taken: the folder is unusable
    }
    return false;
}

void InstallerLog::write(std::string_view text) {
    // Format the whole line first, then one write() with no user-space buffer:
    // lines never interleave and are on disk even if the process is killed.
    std::string line = redact_logins(format_log_line(text, std::time(nullptr)));
    // Taken after formatting and redaction, so threads wait for each other just for the disk
    // write.
    SemGuard hold(lock_);
    if (fd_ >= 0) write_all(fd_, line);
}

bool InstallerLog::read_all(std::string& out) const {
    // Emptied first, so that text from an earlier call is not taken for this log's content.
    out.clear();
    return read_whole_file(path_, out);
}

// Goes through write() line by line, so the lines get their own stamps and another thread's line
// can fall between them. The closing blank lines are white space and stay unstamped.
void write_log_header(InstallerLog& log, const LogHeaderInfo& i) {
    auto yn = [](bool b) { return std::string(b ? "yes" : "no"); };
    log.write("Package name:\t\t" + i.package_name + "\n");
    log.write("Tarvolo version:\t" + i.packager_version + "\n");
    log.write(std::string("Driver version:\t\t") + kDriverVersion + "\n");
    log.write("Stub version:\t\t" + i.stub_version_major + "." + i.stub_version_minor + "\n");
    log.write("Product version:\t" + i.product_version + "\n");
    log.write("Arch pack folder name:\t" + i.archive_folder_name + "\n");
    log.write("Package info:\t\t" + std::to_string(i.item_count) + " items, " + std::to_string(i.byte_count) +
              " bytes\n");
    log.write("Encoded files:\t\t" + yn(i.encoded_files) + "\n");
    log.write("All binary:\t\t" + yn(i.all_binary) + "\n");
    log.write("Upload as archive:\t" + yn(i.upload_as_archive) + "\n");
    log.write("Enable perms warning:\t" + yn(i.enable_perms_warning) + "\n");
    log.write("Use server perms:\t" + yn(i.use_server_perms) + "\n");
    log.write("ID:\t\t\t" + std::to_string(i.package_id) + "\n");
    log.write("\n\n");
}

}  // namespace tv
