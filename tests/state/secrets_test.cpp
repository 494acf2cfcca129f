// The FTP and web passwords travel through settings, snapshots, the journal, the
// record and addresses; none of them may end up in a file.
#include <gtest/gtest.h>

#include <dirent.h>

#include "state/install_record.h"
#include "state/installer_log.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

void collect_files(const std::string& folder, std::vector<std::string>& out) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = folder + "/" + n;
        if (DIR* sub = ::opendir(p.c_str())) {
            ::closedir(sub);
            collect_files(p, out);
        } else {
            out.push_back(p);
        }
    }
    ::closedir(d);
}

TEST(Secrets, PasswordsReachNoFile) {
    const std::string ftp_pw = "Ftp-Secret-7781", web_pw = "Web-Secret-4410";
    tvtest::TempDir dir;
    RecordRoots roots{dir.file("home"), dir.file("etc")};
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
    ASSERT_TRUE(InstallRecord(s, st, RecordPackage{1, "Shop", "3", "1"}, roots).save());

    std::vector<std::string> files;
    collect_files(dir.path(), files);
    ASSERT_GE(files.size(), 2u);
    for (const std::string& f : files) {
        std::string text = dir.read(f.substr(dir.path().size() + 1));
        EXPECT_EQ(text.find(ftp_pw), std::string::npos) << f;
        EXPECT_EQ(text.find(web_pw), std::string::npos) << f;
        EXPECT_EQ(text.find("Secret"), std::string::npos) << f;
    }
}

}  // namespace
}  // namespace tv
