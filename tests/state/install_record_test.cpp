#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <unistd.h>

#include "state/install_record.h"
#include "state/trusted_certificates.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

class InstallRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        roots = RecordRoots{dir.file("home"), dir.file("etc")};
        package.package_id = 77;
        package.package_name = "Shop";
        package.packager_version = "3.0";
        package.product_version = "1.2.3";
    }

    InstallSettings remote(const std::string& user) {
        InstallSettings s;
        s.remote = true;
        s.ftp_host = "ftp.example.test";
        s.ftp_user = user;
        s.ftp_dir = "www";
        s.package_folder_name = "shop";
        s.needs_web_address = true;
        s.http_url = "http://www.example.test/";
        return s;
    }

    std::vector<std::string> keys(const RecordPackage& p) {
        InstallSettings s;
        ProgressSteps st{};
        InstallRecord r(s, st, p, roots);
        std::vector<std::string> out;
        r.list_installations(out);
        return out;
    }

    tvtest::TempDir dir;
    RecordRoots roots;
    RecordPackage package;
};

TEST(InstallKey, Md5OfLocationText) {
    EXPECT_EQ(md5_hex_upper(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(md5_hex_upper("abc"), "900150983CD24FB0D6963F7D28E17F72");
    InstallSettings s;
    s.local_dir = "/srv/www";
    EXPECT_EQ(installation_location(s), "/srv/www/");
    s.package_folder_name = "shop";
    EXPECT_EQ(installation_location(s), "/srv/www/shop");
    s.remote = true;
    s.ftp_user = "bob";
    s.ftp_host = "h";
    s.ftp_dir = "d";
    EXPECT_EQ(installation_location(s), "ftp://bob@h/d/shop");
    EXPECT_EQ(installation_key(s), md5_hex_upper("ftp://bob@h/d/shop"));
}

TEST(StageWord, Table) {
    struct Case {
        bool u, v, p, c;
        const char* word;
    };
    const Case cases[] = {
        {true, true, true, true, "configured"},  {false, true, true, true, "configured"},
        {true, true, false, true, "incomplete"}, {true, false, true, true, "uploaded"},
        {false, true, true, false, "installed"}, {false, true, false, false, "incomplete"},
        {true, false, false, false, "uploaded"}, {false, false, true, true, "not uploaded"},
    };
    for (const Case& c : cases) {
        ProgressSteps st{c.u, true, c.v, c.p, c.c};
        EXPECT_EQ(stage_word(st), c.word) << c.u << c.v << c.p << c.c;
    }
}

TEST_F(InstallRecordTest, SaveListLoadRemove) {
    InstallSettings s = remote("bob");
    ProgressSteps steps{true, true, true, false, false};
    {
        InstallRecord r(s, steps, package, roots);
        r.set_passive_mode(false);
        steps[3] = true;  // later changes are not what the record saves
        ASSERT_TRUE(r.save());
        ProgressSteps saved{};
        r.read_steps(installation_key(s), saved);
        EXPECT_EQ(saved, (ProgressSteps{true, false, true, false, false}));
    }
    {
        steps = ProgressSteps{false, true, true, false, true};
        InstallRecord again(s, steps, package, roots);  // same target: same key
        again.set_passive_mode(false);
        ASSERT_TRUE(again.save());
    }
    InstallSettings other_user = remote("alice");
    ProgressSteps none{};
    ASSERT_TRUE(InstallRecord(other_user, none, package, roots).save());

    std::vector<std::string> found = keys(package);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(std::find(found.begin(), found.end(), installation_key(s)), found.end());

    InstallSettings ctx;
    ctx.ftp_password = "typed";
    ProgressSteps ctx_steps{false, true, false, false, true};
    InstallRecord r(ctx, ctx_steps, package, roots);
    SettingsSnapshot snap;
    ASSERT_TRUE(r.read_settings(installation_key(s), snap));
    EXPECT_EQ(r.read_product_version(installation_key(s)), "1.2.3");
    ASSERT_TRUE(r.load(installation_key(s)));
    EXPECT_TRUE(ctx.remote);
    EXPECT_EQ(ctx.ftp_user, "bob");
    EXPECT_EQ(ctx.ftp_password, "typed");
    EXPECT_EQ(ctx.http_url, "http://www.example.test/");
    EXPECT_EQ(ctx_steps, (ProgressSteps{false, false, true, false, true}));
    EXPECT_FALSE(r.passive_mode()) << "saved with passive mode off";

    ASSERT_TRUE(r.load(installation_key(other_user)));
    EXPECT_TRUE(r.passive_mode());
    EXPECT_EQ(ctx_steps, ProgressSteps{});

    EXPECT_TRUE(r.remove(installation_key(s)));
    EXPECT_FALSE(r.remove(installation_key(s)));
    EXPECT_EQ(keys(package), std::vector<std::string>{installation_key(other_user)});
}

// The FTP security is part of the record; records from before it load as tls-if-offered, and
// so does a value this version does not know.
TEST_F(InstallRecordTest, FtpSecurityIsSavedAndOlderRecordsLoadTheDefault) {
    InstallSettings s = remote("bob");
    s.ftp_security = FtpSecurity::tls_required;
    ProgressSteps steps{};
    ASSERT_TRUE(InstallRecord(s, steps, package, roots).save());
    InstallSettings ctx;
    ctx.ftp_security = FtpSecurity::plain;
    InstallRecord r(ctx, steps, package, roots);
    ASSERT_TRUE(r.load(installation_key(s)));
    EXPECT_EQ(ctx.ftp_security, FtpSecurity::tls_required);

    const struct {
        const char* stored;  // nullptr: no value, as in older records
        FtpSecurity loaded;
    } cases[] = {{nullptr, FtpSecurity::tls_if_offered},
                 {"plain", FtpSecurity::plain},
                 {"tls-if-offered", FtpSecurity::tls_if_offered},
                 {"TLS-REQUIRED", FtpSecurity::tls_if_offered}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stored ? k.stored : "(none)");
        {
            RecordStore store("Veltrax", {"Tarvolo", "77", "Shop"}, roots);
            store.set_path({"OLD"});
            store.write_text("ftp_host", "old.example.test");
            store.write_text("install_type", "remote");
            if (k.stored) store.write_text("ftp_security", k.stored);
            ASSERT_TRUE(store.flush());
        }
        InstallSettings loaded;
        loaded.ftp_security = FtpSecurity::tls_required;
        InstallRecord old(loaded, steps, package, roots);
        ASSERT_TRUE(old.load("OLD"));
        EXPECT_EQ(loaded.ftp_host, "old.example.test");
        EXPECT_EQ(loaded.ftp_security, k.loaded);
        ASSERT_TRUE(old.remove("OLD"));
    }
}

TEST_F(InstallRecordTest, TrustedCertificatesAreKeptPerServer) {
    const std::string a(95, 'A'), b(95, 'B');
    EXPECT_EQ(load_trusted_certificate("ftp.example.test:21", roots), "");
    ASSERT_TRUE(save_trusted_certificate("ftp.example.test:21", a, roots));
    ASSERT_TRUE(save_trusted_certificate("ftp.example.test:2121", b, roots));
    EXPECT_EQ(load_trusted_certificate("ftp.example.test:21", roots), a);
    EXPECT_EQ(load_trusted_certificate("ftp.example.test:2121", roots), b);
    ASSERT_TRUE(save_trusted_certificate("ftp.example.test:21", b, roots));  // trusted anew
    EXPECT_EQ(load_trusted_certificate("ftp.example.test:21", roots), b);
    // Not an installation of any package.
    EXPECT_TRUE(keys(package).empty());
}

TEST_F(InstallRecordTest, MissingPackageListsNothingAndLoadGivesDefaults) {
    EXPECT_TRUE(keys(package).empty());
    InstallSettings ctx;
    ProgressSteps st{true, true, true, true, true};
    InstallRecord r(ctx, st, package, roots);
    std::vector<std::string> out;
    EXPECT_FALSE(r.list_installations(out));
    r.set_passive_mode(false);
    ASSERT_TRUE(r.load("00000000000000000000000000000000"));
    EXPECT_EQ(st, ProgressSteps{});
    EXPECT_TRUE(r.passive_mode());  // passive unless the record says otherwise
    EXPECT_EQ(ctx.ftp_port, 21);
}

TEST_F(InstallRecordTest, MachineWideRecordFillsGapsButIsNeverWritten) {
    InstallSettings machine_side = remote("bob");
    std::string key = installation_key(machine_side);
    {
        // Write the machine-wide store as an administrator would.
        RecordStore admin("Veltrax", {"Tarvolo", "77", "Shop", key}, RecordRoots{roots.machine_dir, "/nonexistent"});
        admin.write_text("ftp_host", "machine.example.test");
        admin.write_text("product_version", "9.9");
        admin.write_int("ftp_port", 990);
        ASSERT_TRUE(admin.flush());
    }
    InstallSettings ctx;
    ProgressSteps st{};
    InstallRecord r(ctx, st, package, roots);
    std::vector<std::string> out;
    EXPECT_FALSE(r.list_installations(out)) << "only the user's keys are listed";
    r.select(key);
    r.store().write_text("ftp_host", "user.example.test");
    ASSERT_TRUE(r.store().flush());
    ASSERT_TRUE(r.load(key));
    EXPECT_EQ(ctx.ftp_host, "user.example.test");
    EXPECT_EQ(ctx.ftp_port, 990);
    EXPECT_EQ(r.read_product_version(key), "9.9");
    EXPECT_EQ(dir.read("etc/Veltrax/records").find("user.example.test"), std::string::npos);
}

TEST_F(InstallRecordTest, PackageNamesStayOneKey) {
    // "a/b", "a\b" and "a.b" and ".." must not reach into another package's key.
    InstallSettings s = remote("bob");
    ProgressSteps st{};
    RecordPackage plain = package;
    plain.package_name = "a";
    for (const char* name : {"a/b", "a\\b", "a.b", "..", "a\\..\\a"}) {
        RecordPackage p = package;
        p.package_name = name;
        ASSERT_TRUE(InstallRecord(s, st, p, roots).save()) << name;
        EXPECT_EQ(keys(p), std::vector<std::string>{installation_key(s)}) << name;
    }
    EXPECT_TRUE(keys(plain).empty());
    RecordPackage other_id = package;
    other_id.package_id = 78;
    other_id.package_name = "a/b";
    EXPECT_TRUE(keys(other_id).empty());
}

TEST_F(InstallRecordTest, TwoProcessesSavingAtOnceKeepEveryKey) {
    constexpr int kChildren = 4, kSaves = 15;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kSaves; ++i) {
                InstallSettings s = remote("user" + std::to_string(c) + "-" + std::to_string(i));
                ProgressSteps st{};
                ok = InstallRecord(s, st, package, roots).save() && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(keys(package).size(), static_cast<std::size_t>(kChildren * kSaves));
}

}  // namespace
}  // namespace tv
