#pragma once
// The run's time-stamped log file and its creation journal.
#include <ctime>
#include "platform/counting_semaphore.h"
#include <string>
#include <string_view>

#include "state/creation_journal.h"

namespace tv {

// "VeltraxInstallerLog_<seconds>.txt"
std::string log_file_name(std::time_t now);
// The folder the log lives in: the parent of the program folder ("<program folder>../").
std::string log_folder(const std::string& program_folder);
// "[%Y/%m/%d %H:%M:%S] " + text, or the text alone when it is only white space.
std::string format_log_line(std::string_view text, std::time_t when);

class InstallerLog {
public:
    InstallerLog() : journal_(*this) {}
    ~InstallerLog();
    InstallerLog(const InstallerLog&) = delete;
    InstallerLog& operator=(const InstallerLog&) = delete;

    // Deletes "VeltraxInstaller*.txt" files of `folder` that are older than a day or
    // whose number cannot be read; false when no file matched.
    static bool remove_old_logs(const std::string& folder, std::time_t now = std::time(nullptr));

    // Creates `path` new, readable by the user alone; an existing file or link there is refused.
    // Closes any open file first.
    bool open(const std::string& path);
    // Opens the log of a run started at `now` in `folder`; when that name is taken, the name of
    // the next second that is free.
    bool open_new(const std::string& folder, std::time_t now);
    // One whole line per call, written at once; safe from several threads.
    // Logins inside addresses are masked before writing.
    void write(std::string_view text);
    bool read_all(std::string& out) const;
    const std::string& path() const { return path_; }
    bool is_open() const { return fd_ >= 0; }

    CreationJournal& journal() { return journal_; }

private:
    int fd_ = -1;
    std::string path_;
    mutable tv::counting_semaphore<1> lock_{1};
    CreationJournal journal_;
};

// Values the log header shows; filled from the package information by the caller.
struct LogHeaderInfo {
    std::string package_name;
    std::string packager_version;
    std::string stub_version_major;
    std::string stub_version_minor;
    std::string product_version;
    std::string archive_folder_name;
    long long item_count = 0;
    long long byte_count = 0;
    bool encoded_files = false;
    bool all_binary = false;
    bool upload_as_archive = false;
    bool enable_perms_warning = false;
    bool use_server_perms = false;
    long long package_id = 0;
};

// FTP connections can be encrypted (explicit TLS), so the header no longer says otherwise.
inline constexpr const char* kDriverVersion = "3.0.1 (SSL support enabled)";

void write_log_header(InstallerLog& log, const LogHeaderInfo& info);

}  // namespace tv
