#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/record_store.h"
#include "state/install_settings.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

TEST(InstallSettings, Defaults) {
    InstallSettings s;
    EXPECT_FALSE(s.remote);
    EXPECT_EQ(s.http_url, "http://");
    EXPECT_EQ(s.ftp_port, 21);
    EXPECT_TRUE(s.ftp_host.empty() && s.ftp_user.empty() && s.ftp_password.empty() && s.local_dir.empty());
    EXPECT_EQ(work_folder_name_for(1700000000), "tarvolo-work-dir-1700000000");
    CheckFlags f;
    f.clash_accepted = f.web_checked = f.loader_client_route = true;
    f.web_result = 3;
    f.clear();
    EXPECT_FALSE(f.clash_accepted || f.web_checked || f.loader_client_route || f.web_result);
}

TEST(Presets, AppliesKnownKeysClearsPasswordAndDeletesFile) {
    tvtest::TempDir dir;
    std::string path = dir.write("presets.txt",
                                 "ftp-host  ftp.example.test \n"
                                 "\n"
                                 "ftp-user bob\n"
                                 "FTP-DIR ignored-case\n"
                                 "ftp-dir public_html/shop\n"
                                 "nokeyvalueline\n"
                                 "ftp-password leaked\n"
                                 "http-url http://www.example.test/\n"
                                 "local-dir /srv/www with blanks\r\n");
    InstallSettings s;
    s.ftp_password = "typed";
    ASSERT_TRUE(read_presets(path, s));
    EXPECT_EQ(s.ftp_host, "ftp.example.test");  // two blanks: no leading blank kept
    EXPECT_EQ(s.ftp_user, "bob");
    EXPECT_EQ(s.ftp_dir, "public_html/shop");
    EXPECT_EQ(s.http_url, "http://www.example.test/");
    EXPECT_EQ(s.local_dir, "/srv/www with blanks");
    EXPECT_EQ(s.ftp_password, "");
    EXPECT_FALSE(exists(path));
}

TEST(Presets, MissingFileChangesNothing) {
    InstallSettings s;
    s.ftp_password = "typed";
    EXPECT_FALSE(read_presets("/nonexistent/presets.txt", s));
    EXPECT_EQ(s.ftp_password, "typed");
}

TEST(Presets, LongLineIsReadInPieces) {
    tvtest::TempDir dir;
    // The 1023-byte piece ends in the middle of the value; the rest is a line of its own.
    std::string head = "ftp-dir " + std::string(1023 - 8, 'a');
    std::string path = dir.write("p.txt", head + "ftp-host tail.example.test\n");
    InstallSettings s;
    ASSERT_TRUE(read_presets(path, s));
    EXPECT_EQ(s.ftp_dir, std::string(1015, 'a'));
    EXPECT_EQ(s.ftp_host, "tail.example.test");
}

InstallSettings remote_sample() {
    InstallSettings s;
    s.remote = true;
    s.ftp_host = "ftp.example.test";
    s.ftp_port = 2121;
    s.ftp_user = "bob@site";
    s.ftp_password = "p:w/d";
    s.ftp_dir = "public_html";
    s.http_url = "http://www.example.test/my site/";
    s.package_folder_name = "My Shop";
    s.work_folder_name = "tarvolo-work-dir-42";
    return s;
}

TEST(Addresses, DerivedFromSettings) {
    InstallSettings s = remote_sample();
    EXPECT_EQ(work_path(s, false), "My Shop/tarvolo-work-dir-42");
    EXPECT_EQ(work_path(s, true), "My%20Shop/tarvolo-work-dir-42");
    EXPECT_EQ(mode_test_path(s), "My Shop/tarvolo-work-dir-42/modetestdir");
    EXPECT_EQ(ftp_url(s), "ftp://ftp.example.test:2121/public_html");
    EXPECT_EQ(ftp_login_url(s), "ftp://bob%40site:p%3Aw%2Fd@ftp.example.test:2121");
    EXPECT_EQ(ftp_login_dir_url(s), "ftp://bob%40site:p%3Aw%2Fd@ftp.example.test:2121/public_html");
    InstallSettings odd = s;
    odd.ftp_dir = "web/my site#2";  // would otherwise be a bad address, or cut at the "#"
    EXPECT_EQ(ftp_login_dir_url(odd), "ftp://bob%40site:p%3Aw%2Fd@ftp.example.test:2121/web/my%20site%232");
    EXPECT_EQ(web_base_url(s), "http://www.example.test/my%20site/");
    EXPECT_EQ(web_host(s), "www.example.test");
    EXPECT_EQ(loader_helper_url(s), "http://www.example.test/my%20site/My Shop/veltrax/veltrax-loader-helper.php");
    EXPECT_EQ(context_line(s), "ftp.example.test\t2121\thttp://www.example.test/my site/\t");

    SettingsSnapshot snap = make_snapshot(s, "util one.php", "setup.php");
    EXPECT_EQ(snap.work_path, "My Shop/tarvolo-work-dir-42");
    EXPECT_EQ(utility_file_1_url(snap), "http://www.example.test/my%20site/My%20Shop/tarvolo-work-dir-42/util%20one.php");
    EXPECT_EQ(setup_script_url(snap), "http://www.example.test/my%20site/My%20Shop/tarvolo-work-dir-42/setup.php");

    s.http_user = "web user";
    s.http_password = "x@y";
    EXPECT_EQ(web_base_url(s), "http://web%20user:x%40y@www.example.test/my%20site/");
}

TEST(Addresses, EdgeCases) {
    InstallSettings s;
    EXPECT_EQ(work_path(s, false), "");  // no work folder name yet
    s.work_folder_name = "w";
    EXPECT_EQ(work_path(s, true), "w");  // no package folder: no leading slash
    EXPECT_EQ(loader_helper_url(s), "http://veltrax/veltrax-loader-helper.php");

    struct Case {
        std::string http_url, user, base, host;
    };
    const Case cases[] = {
        {"http://", "u", "", ""},
        {"http://", "", "http://", ""},
        {"www.example.test/x", "u", "", ""},
        {"https://h.test", "", "https://h.test", "h.test"},
        {"https://h.test:8080/a/b", "u", "https://u:@h.test:8080/a/b", "h.test:8080"},
    };
    for (const Case& c : cases) {
        s.http_url = c.http_url;
        s.http_user = c.user;
        EXPECT_EQ(web_base_url(s), c.base) << c.http_url;
        EXPECT_EQ(web_host(s), c.host) << c.http_url;
    }
}

TEST(SavedSettings, RoundTripThroughStore) {
    tvtest::TempDir dir;
    RecordRoots roots{dir.file("user"), dir.file("machine")};
    InstallSettings s = remote_sample();
    s.needs_web_address = true;
    {
        RecordStore store("Veltrax", {"t"}, roots);
        store.set_path({"k"});
        ASSERT_TRUE(save_settings(store, s));
    }
    RecordStore store("Veltrax", {"t"}, roots);
    store.set_path({"k"});
    SettingsSnapshot back = load_settings(store);
    EXPECT_TRUE(back.remote);
    EXPECT_TRUE(back.needs_web_address);
    EXPECT_EQ(back.ftp_host, s.ftp_host);
    EXPECT_EQ(back.ftp_port, 2121);
    EXPECT_EQ(back.ftp_user, s.ftp_user);
    EXPECT_EQ(back.ftp_dir, s.ftp_dir);
    EXPECT_EQ(back.http_url, s.http_url);
    EXPECT_EQ(back.package_folder_name, s.package_folder_name);
    EXPECT_EQ(back.ftp_password, "");

    InstallSettings target;
    target.ftp_password = "kept";
    target.work_folder_name = "kept-work";
    apply_settings(target, back);
    EXPECT_EQ(target.ftp_host, s.ftp_host);
    EXPECT_TRUE(target.remote);
    EXPECT_EQ(target.ftp_password, "kept");
    EXPECT_EQ(target.work_folder_name, "kept-work");
}

TEST(SavedSettings, MissingValuesAndInstallType) {
    tvtest::TempDir dir;
    RecordRoots roots{dir.file("user"), dir.file("machine")};
    RecordStore store("Veltrax", {"t"}, roots);
    store.set_path({"empty"});
    SettingsSnapshot d = load_settings(store);
    EXPECT_EQ(d.ftp_port, 21);
    EXPECT_EQ(d.http_url, "");
    EXPECT_FALSE(d.needs_web_address);
    EXPECT_FALSE(d.remote);

    for (const char* type : {"Remote", "local", "", "remote "}) {
        store.write_text("install_type", type);
        EXPECT_FALSE(load_settings(store).remote) << type;
    }
    store.write_text("install_type", "remote");
    EXPECT_TRUE(load_settings(store).remote);

    // Without a web address in use, none is saved, and none comes back.
    InstallSettings s;
    s.http_url = "http://x.test/";
    s.needs_web_address = false;
    save_settings(store, s);
    EXPECT_EQ(store.read_text("http_url", "?"), "");
    EXPECT_FALSE(load_settings(store).needs_web_address);
}

TEST(SettingsSnapshot, SameTargetPerKind) {
    InstallSettings a = remote_sample(), b = a;
    b.local_dir = "/other";
    b.http_url = "http://elsewhere/";
    EXPECT_TRUE(same_target(kKindFtp, a, b));
    EXPECT_FALSE(same_target(kKindLocal, a, b));
    for (auto change : {+[](InstallSettings& x) { x.ftp_dir += "x"; }, +[](InstallSettings& x) { x.ftp_host += "x"; },
                        +[](InstallSettings& x) { x.ftp_user += "x"; }, +[](InstallSettings& x) { x.ftp_password += "x"; },
                        +[](InstallSettings& x) { x.ftp_port += 1; }}) {
        InstallSettings c = a;
        change(c);
        EXPECT_FALSE(same_target(kKindFtp, a, c));
        EXPECT_TRUE(same_target(kKindLocal, a, c));
    }
}

}  // namespace
}  // namespace tv
