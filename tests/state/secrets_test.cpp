// The FTP and web passwords travel through settings, snapshots, the journal, the
// record and addresses; none of them may end up in a file or in the record's store.
#include <gtest/gtest.h>

#include <filesystem>

#include "state/install_record.h"
#include "state/installer_log.h"
#include "support/temp_dir.h"
#include "support/temp_record_roots.h"

namespace tv {
namespace {

std::vector<std::string> file_texts(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) out.push_back(tvtest::TempDir::read_file(entry.path().string()));
    }
    return out;
}

TEST(Secrets, PasswordsReachNoFile) {
    const std::string ftp_pw = "Ftp-Secret-7781", web_pw = "Web-Secret-4410";
    tvtest::TempDir dir;
    tvtest::TempRecordRoots roots;
    InstallerLog log;
    ASSERT_TRUE(log.open(dir.file("VeltraxInstallerLog_1.txt")));

    InstallSettings s;
    s.remote = true;
    s.ftp_host = "ftp.example.test";
    s.ftp_user = "bob";
    s.ftp_password = ftp_pw;
    s.ftp_dir = "www";
    s.http_url = "http://www.example.test/";
    s.http_user = "web";
    s.http_password = web_pw;
    s.needs_web_address = true;
    s.work_folder_name = "tarvolo-work-dir-1";
    SettingsSnapshot snap = make_snapshot(s, "u.php", "s.php");

    log.journal().add(kKindFtp, true, "www/a.php", snap, 10);
    log.write("Connecting to " + ftp_login_dir_url(s) + "\n");
    log.write("URL: " + utility_file_1_url(snap) + "\n");
    log.write("Loader helper: " + loader_helper_url(s) + "\n");
    ProgressSteps st{};
    ASSERT_TRUE(InstallRecord(s, st, RecordPackage{1, "Shop", "3", "1"}, roots.roots()).save());

    const std::vector<std::string> logs = file_texts(dir.path());
    const std::vector<std::string> record = roots.texts();
    ASSERT_FALSE(logs.empty());
    ASSERT_FALSE(record.empty());
    for (const auto* texts : {&logs, &record}) {
        for (const std::string& text : *texts) {
            EXPECT_EQ(text.find(ftp_pw), std::string::npos) << text;
            EXPECT_EQ(text.find(web_pw), std::string::npos) << text;
            EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace tv
