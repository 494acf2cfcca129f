// Uploads many small files in several folders on one kept client against the
// loopback FTP server with a delay before every reply, then the same files with
// lftp's mirror, in one run; prints wall times, server commands per file and the ratio.
//
//   bench_transfer_upload [files 1000] [folders 10] [bytes 1024] [delay-ms 10]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "transfer/ftp_client.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class FileSource : public tv::CUploadSource {
public:
    explicit FileSource(const std::string& path) : in_(path, std::ios::binary) {}
    std::int64_t BytesConsumed() const override { return consumed_; }
    std::size_t Read(char* dest, std::size_t n) override {
        in_.read(dest, static_cast<std::streamsize>(n));
        const auto got = static_cast<std::size_t>(in_.gcount());
        consumed_ += static_cast<std::int64_t>(got);
        return got;
    }

private:
    std::ifstream in_;
    std::int64_t consumed_ = 0;
};

bool same_tree(const std::string& a, const std::string& b) {
    for (auto& e : fs::recursive_directory_iterator(a)) {
        if (!e.is_regular_file()) continue;
        const auto rel = fs::relative(e.path(), a);
        if (tvtest::TempDir::read_file(e.path()) != tvtest::TempDir::read_file(fs::path(b) / rel))
            return false;
    }
    return true;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 10;
    const int bytes = argc > 3 ? std::atoi(argv[3]) : 1024;
    const std::string delay = argc > 4 ? argv[4] : "10";

    tvtest::TempDir source("tarvolo-bench-src");
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) {
        char folder[16], name[32];
        std::snprintf(folder, sizeof folder, "f%02d", i % folders);
        std::snprintf(name, sizeof name, "file%04d.txt", i);
        std::string content(static_cast<size_t>(bytes), 'a');
        for (size_t k = 0; k < content.size(); ++k) content[k] = char('a' + (i * 7 + k) % 26);
        names.push_back(std::string(folder) + "/" + name);
        source.write(names.back(), content);
    }
    // Folder by folder, as an archive would list them.
    std::sort(names.begin(), names.end());

    tvtest::FtpServer ftp(std::vector<std::string>{"--delay-ms", delay});
    std::printf("%d files of %d bytes in %d folders, %s ms before every reply\n", files, bytes,
                folders, delay.c_str());

    // Ours: one kept client; MKD per folder, then one PutFile per file.
    auto t0 = Clock::now();
    tv::CFTPClient client;
    client.Open();
    int failures = client.FTPMkDir(ftp.url(), "ours", true).number() != 0;
    std::string current_folder;
    for (const auto& n : names) {
        const std::string folder = n.substr(0, n.find('/'));
        if (folder != current_folder) {
            failures += client.FTPMkDir(ftp.url("ours/"), folder, true).number() != 0;
            current_folder = folder;
        }
        FileSource src(source.file(n));
        failures += client.PutFile(ftp.url("ours/" + n), &src, nullptr, bytes, true).number() != 0;
    }
    client.Close();
    const double ours = seconds_since(t0);
    const auto ours_cmds = ftp.commands().size();
    ftp.clear_log();

    // lftp's mirror of the same files to the same server.
    t0 = Clock::now();
    tvtest::ChildProcess lftp(
        {"/usr/bin/lftp", "-u", ftp.user() + "," + ftp.password(), "-p", std::to_string(ftp.port()),
         "-e", "set ftp:sync-mode off; mirror -R --parallel=1 " + source.path() + " /lftp; quit",
         "127.0.0.1"});
    const int lftp_status = lftp.wait(std::chrono::minutes(10));
    const double theirs = seconds_since(t0);
    const auto lftp_cmds = ftp.commands().size();

    const bool ours_ok = failures == 0 && same_tree(source.path(), ftp.root() + "/ours");
    const bool lftp_ok = lftp_status == 0 && same_tree(source.path(), ftp.root() + "/lftp");
    std::printf("ours : %7.2f s  %5zu commands  %.2f commands/file  %s\n", ours, ours_cmds,
                double(ours_cmds) / files, ours_ok ? "complete" : "INCOMPLETE");
    std::printf("lftp : %7.2f s  %5zu commands  %.2f commands/file  %s\n", theirs, lftp_cmds,
                double(lftp_cmds) / files, lftp_ok ? "complete" : "INCOMPLETE");
    std::printf("ratio ours/lftp wall time: %.2f\n", ours / theirs);
    return ours_ok && lftp_ok ? 0 : 1;
}
