#include "state/installer_log.h"

#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string log_file_name(std::time_t now) {
    return "VeltraxInstallerLog_" + std::to_string(static_cast<long long>(now)) + ".txt";
}

std::string log_folder(const std::string& program_folder) { return program_folder + "../"; }

std::string format_log_line(std::string_view text, std::time_t when) {
    if (only_white_space(text)) return std::string(text);
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "[%Y/%m/%d %H:%M:%S] ", &tm);
    std::string line(stamp);
    line.append(text);
    return line;
}

InstallerLog::~InstallerLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstallerLog::remove_old_logs(const std::string& folder, std::time_t now) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    static const char prefix[] = "VeltraxInstaller";
    static const char suffix[] = ".txt";
    bool matched = false;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        std::size_t pl = sizeof prefix - 1, sl = sizeof suffix - 1;
        if (name.size() < pl + sl || name.compare(0, pl, prefix) != 0 ||
            name.compare(name.size() - sl, sl, suffix) != 0)
            continue;
        std::string path = folder;
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        matched = true;
        long long stamp = 0;
        if (std::sscanf(name.c_str(), "VeltraxInstallerLog_%lli", &stamp) != 1 ||
            stamp + 86400 < static_cast<long long>(now))
            ::unlink(path.c_str());  // a file that cannot be deleted stays
    }
    ::closedir(dir);
    return matched;
}

bool InstallerLog::open(const std::string& path) {
    SemGuard hold(lock_);
    if (fd_ >= 0) ::close(fd_);
    // Never through a link or into a file someone put there: the log holds account names.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    path_ = path;
    return true;
}

bool InstallerLog::open_new(const std::string& folder, std::time_t now) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    // Two runs started in the same second share a folder, and the name counts seconds.
    constexpr int kTries = 100;
    for (int k = 0; k < kTries; ++k) {
        const std::string path = dir + log_file_name(now + k);
        if (open(path)) return true;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) return false;  // not taken: the folder is unusable
    }
    return false;
}

void InstallerLog::write(std::string_view text) {
    // Format the whole line first, then one write() with no user-space buffer:
    // lines never interleave and are on disk even if the process is killed.
    std::string line = redact_logins(format_log_line(text, std::time(nullptr)));
    SemGuard hold(lock_);
    if (fd_ >= 0) write_all(fd_, line);
}

bool InstallerLog::read_all(std::string& out) const {
    out.clear();
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return false;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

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
