// CFTPClient over SFTP against a real OpenSSH server on loopback: the host key decides before
// any login goes out, then every operation the installer uses, read back from the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "support/child_process.h"
#include "support/file_access.h"
#include "support/sshd_server.h"
#include "support/temp_dir.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"
#include "transfer/ftp_error_text.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/ssh_login_key.h"

using tv::CFTPClient;
using tvtest::SshdServer;

namespace {

namespace fs = std::filesystem;

class Sftp : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = SshdServer::unavailable_reason();
        if (!why.empty()) GTEST_SKIP() << why;
        tv::reset_host_keys();
        tv::reset_ssh_login_keys();
        server = std::make_unique<SshdServer>();
        key = "127.0.0.1:" + std::to_string(server->port());
    }
    void TearDown() override {
        tv::reset_host_keys();
        tv::reset_ssh_login_keys();
    }

    // The session folder's address with this login, and `path` below it (escaped here).
    std::string url(const std::string& path = "", const std::string& password = "") const {
        return "sftp://" + server->user() + ":" + tv::url_escape(password.empty() ? server->password() : password) +
               "@127.0.0.1:" + std::to_string(server->port()) + "/~/" + tv::url_path_escape(path);
    }
    // The address without a password, as a key login gives it.
    std::string key_url(const std::string& path = "") const {
        return "sftp://" + server->user() + "@127.0.0.1:" + std::to_string(server->port()) + "/~/" +
               tv::url_path_escape(path);
    }
    int log_count(const std::string& text) const {
        const std::string log = server->log_text();
        int n = 0;
        for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; ++at) ++n;
        return n;
    }
    // Lines of the server's log about a password: one per attempt, whatever its outcome.
    int password_attempts() const {
        const std::string log = server->log_text();
        int n = 0;
        for (size_t at = 0; (at = log.find(" password for ", at)) != std::string::npos; ++at) ++n;
        return n;
    }

    std::unique_ptr<SshdServer> server;
    std::string key;
};

TEST_F(Sftp, UnknownAndChangedKeysAreRefusedBeforeTheLogin) {
    CFTPClient c;
    std::string listing;
    EXPECT_NE(c.FTPList(url(), listing, 20, false).number(), 0);
    auto seen = tv::rejected_host_key(key);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->fingerprint, server->fingerprint());
    EXPECT_EQ(seen->type, "ED25519");
    EXPECT_FALSE(seen->changed);

    // Another key trusted for this server: refused the same way, and marked changed.
    std::string other;
    ASSERT_TRUE(tv::normalise_host_key_fingerprint("sha256:" + std::string(43, 'A'), other));
    tv::trust_host_key(key, other);
    EXPECT_NE(c.FTPList(url(), listing, 20, false).number(), 0);
    seen = tv::rejected_host_key(key);
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->changed);
    EXPECT_EQ(seen->fingerprint, server->fingerprint());
    EXPECT_EQ(password_attempts(), 0) << server->log_text();

    // The right key: the login goes out.
    tv::trust_host_key(key, server->fingerprint());
    EXPECT_EQ(c.FTPList(url(), listing, 20, false).number(), 0) << c.GetLastCurlError();
    EXPECT_EQ(password_attempts(), 1) << server->log_text();
}

TEST_F(Sftp, WrongPasswordIsALoginFailure) {
    tv::trust_host_key(key, server->fingerprint());
    CFTPClient c;
    std::string listing;
    EXPECT_EQ(c.FTPList(url("", "not-" + server->password()), listing, 20, false).number(), 67);
}

// A server that asks for the password only through keyboard-interactive questions gets it
// there; a wrong one is still a refused login.
TEST_F(Sftp, KeyboardInteractiveServerGetsThePassword) {
    server.reset();
    server = std::make_unique<SshdServer>(SshdServer::PasswordLogin::keyboard_interactive);
    key = "127.0.0.1:" + std::to_string(server->port());
    tv::trust_host_key(key, server->fingerprint());
    CFTPClient c;
    std::string listing;
    const tv::TransferResult wrong = c.FTPList(url("", "not-" + server->password()), listing, 20, false);
    EXPECT_EQ(wrong.number(), 67) << server->log_text();
    EXPECT_EQ(tv::FTPErrorText(wrong, true), "SFTP password incorrect.");
    EXPECT_EQ(c.PutData(url("kbd.txt"), "typed", 5, false).number(), 0) << c.GetLastCurlError() << server->log_text();
    EXPECT_EQ(tvtest::TempDir::read_file(server->root() + "/kbd.txt"), "typed");
    EXPECT_EQ(log_count("Accepted keyboard-interactive"), 1) << server->log_text();
}

// With a key set for the server, kept and single-shot connections log in with it, the one behind
// a passphrase too, and no password is ever tried.
TEST_F(Sftp, KeyLogins) {
    tv::trust_host_key(key, server->fingerprint());
    std::vector<std::pair<std::string, std::string>> keys = {{server->key_file(), ""},
                                                             {server->protected_key_file(), server->key_passphrase()},
                                                             {server->make_accepted_key("ecdsa"), ""}};
    // RSA, where the library signs with SHA-2 (else see RefusedKeysSayWhy).
    if (tv::ssh_library_signs_rsa_with_sha2()) keys.push_back({server->make_accepted_key("rsa"), ""});
    int logins = 0;
    for (const auto& [file, passphrase] : keys) {
        SCOPED_TRACE(file);
        tv::use_ssh_login_key(key, file, passphrase);
        CFTPClient kept;
        ASSERT_TRUE(kept.Open());
        const std::string name = fs::path(file).filename().string();
        ASSERT_EQ(kept.PutData(key_url(name + ".txt"), "key", 3, true).number(), 0) << kept.GetLastCurlError();
        std::string listing;
        ASSERT_EQ(kept.FTPList(key_url(), listing, 20, true).number(), 0) << kept.GetLastCurlError();
        EXPECT_NE(listing.find(name + ".txt"), std::string::npos) << listing;
        kept.Close();
        CFTPClient single;
        EXPECT_EQ(single.FTPDelete(key_url(), name + ".txt", false).number(), 0) << single.GetLastCurlError();
        logins += 2;
    }
    EXPECT_FALSE(fs::exists(server->root() + "/user_key.txt"));
    EXPECT_EQ(log_count("Accepted publickey for " + server->user()), logins) << server->log_text();
    EXPECT_EQ(password_attempts(), 0) << server->log_text();
    EXPECT_FALSE(tv::last_key_login_problem().has_value());
}

// A key that cannot log in ends the request as a refused login whose message says what is wrong
// with the key, and never shows the passphrase; no password goes out instead.
TEST_F(Sftp, RefusedKeysSayWhy) {
    tv::trust_host_key(key, server->fingerprint());
    using tv::KeyLoginFailure;
    struct Case {
        const char* name;
        std::string file;
        std::string passphrase;
        KeyLoginFailure failure;
        const char* says;
    };
    std::vector<Case> cases = {
        {"wrong passphrase", server->protected_key_file(), "not-" + server->key_passphrase(), KeyLoginFailure::unusable,
         "passphrase is wrong"},
        {"no passphrase", server->protected_key_file(), "", KeyLoginFailure::unusable, "passphrase is wrong"},
        {"missing file", server->root() + "/no-such-key", "", KeyLoginFailure::unreadable, "cannot be read"},
        {"not a key", server->key_file() + ".pub", "", KeyLoginFailure::unusable, "not a private key"},
        {"not accepted", server->foreign_key_file(), "", KeyLoginFailure::not_accepted, "did not accept"},
    };
    // A library that signs an RSA login with SHA-1 only is refused though the key is authorized:
    // the message says so.
    if (!tv::ssh_library_signs_rsa_with_sha2())
        cases.push_back({"RSA", server->make_accepted_key("rsa"), "", KeyLoginFailure::not_accepted, "It is an RSA key"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tv::use_ssh_login_key(key, c.file, c.passphrase);
        EXPECT_FALSE(tv::last_key_login_problem().has_value());
        CFTPClient client;
        std::string listing;
        const tv::TransferResult r = client.FTPList(key_url(), listing, 20, false);
        EXPECT_TRUE(r.login_refused()) << r.number();
        const auto problem = tv::last_key_login_problem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->failure, c.failure);
        EXPECT_EQ(problem->file, c.file);
        const std::string text = tv::FTPErrorText(r);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("RSA key") != std::string::npos, std::string(c.name) == "RSA") << text;
        EXPECT_NE(text.find(c.file), std::string::npos) << text;
        EXPECT_EQ(text.find(server->key_passphrase()), std::string::npos) << text;
    }
    EXPECT_EQ(password_attempts(), 0) << server->log_text();
    // Back to the password: the key's failure is no longer the message of a refused login.
    tv::use_ssh_login_key(key, "", "");
    CFTPClient c;
    std::string listing;
    const tv::TransferResult r = c.FTPList(url("", "not-" + server->password()), listing, 20, false);
    EXPECT_TRUE(r.login_refused());
    EXPECT_EQ(tv::FTPErrorText(r, true), "SFTP password incorrect.");
}

// Folders, files, permissions and removal, on one kept connection and single-shot, with names
// that need quoting in a command.
TEST_F(Sftp, EveryOperationOfAnInstallation) {
    tv::trust_host_key(key, server->fingerprint());
#ifdef _WIN32
    // Windows names hold no '"' (its package reader refuses them): a quote of the other kind.
    const std::string folder = "my 'app'";
#else
    const std::string folder = "my \"app\"";
#endif
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "single-shot");
        CFTPClient c;
        if (keep) {
            ASSERT_TRUE(c.Open());
        }
        EXPECT_NE(c.FTPChangeDir(url(), folder, keep).number(), 0);  // not there yet
        ASSERT_EQ(c.FTPMkDir(url(), folder, keep).number(), 0) << c.GetLastCurlError();
        EXPECT_EQ(c.FTPChangeDir(url(), folder, keep).number(), 0);
        ASSERT_EQ(c.PutData(url(folder + "/index.php"), "<?php echo 1;", 13, keep).number(), 0);
        EXPECT_EQ(tvtest::TempDir::read_file(server->root() + "/" + folder + "/index.php"), "<?php echo 1;");
        std::string listing;
        ASSERT_EQ(c.FTPList(url(folder + "/"), listing, 20, keep).number(), 0);
        EXPECT_NE(listing.find("index.php"), std::string::npos) << listing;

        // A whole new text takes the file's place, also where the server renames only onto a
        // free name.
        ASSERT_EQ(c.PutData(url(folder + "/index.php.new"), "<?php echo 2;", 13, keep).number(), 0);
        ASSERT_EQ(c.FTPReplace(url(folder + "/"), "index.php.new", "index.php", keep).number(), 0)
            << c.GetLastCurlError();
        EXPECT_EQ(tvtest::TempDir::read_file(server->root() + "/" + folder + "/index.php"), "<?php echo 2;");
        EXPECT_FALSE(fs::exists(server->root() + "/" + folder + "/index.php.new"));

        ASSERT_EQ(c.FTPSetPermission(url(), folder + "/index.php", "600", keep).number(), 0);
        EXPECT_EQ(tvtest::server_file_mode(server->root() + "/" + folder + "/index.php"), 0600);

        // A folder that is not empty stays.
        EXPECT_NE(c.FTPRmDir(url(), folder, keep).number(), 0);
        ASSERT_EQ(c.FTPDelete(url(folder + "/"), "index.php", keep).number(), 0);
        EXPECT_NE(c.FTPDelete(url(folder + "/"), "index.php", keep).number(), 0);  // gone
        ASSERT_EQ(c.FTPRmDir(url(), folder, keep).number(), 0);
        EXPECT_FALSE(fs::exists(server->root() + "/" + folder));
        if (keep) c.Close();
    }
}

TEST(SftpFingerprints, TypedFormsAndServers) {
    std::string out;
    const std::string b64 = "GYw8UUodp4JSt2G6y3XLu7Ls9Mm95gE88V26hLFcOfk";
    EXPECT_TRUE(tv::normalise_host_key_fingerprint("SHA256:" + b64, out));
    EXPECT_EQ(out, "SHA256:" + b64);
    EXPECT_TRUE(tv::normalise_host_key_fingerprint("sha256:" + b64 + "=", out));
    EXPECT_EQ(out, "SHA256:" + b64);
    for (const std::string& bad : std::vector<std::string>{b64, "SHA256:" + b64.substr(1), "SHA256:" + b64 + "!", "MD5:" + b64, ""})
        EXPECT_FALSE(tv::normalise_host_key_fingerprint(bad, out)) << bad;
    EXPECT_EQ(tv::sftp_server_of_url("sftp://u:p@Example.COM/~/www/"), "example.com:22");
    EXPECT_EQ(tv::sftp_server_of_url("SFTP://u@host:2222/x"), "host:2222");
    EXPECT_EQ(tv::sftp_server_of_url("sftp://[::1]:2200/"), "[::1]:2200");
    EXPECT_EQ(tv::sftp_server_of_url("ftp://host/"), "");
}

// A session that cannot be set up says why, not the library's "failed initialization": a server
// whose only host key is RSA (which the library cannot check), and an account without SFTP.
TEST(SftpSetup, FailuresSayWhy) {
    if (const std::string why = SshdServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    SshdServer::Options rsa_only, no_sftp;
    rsa_only.host_key_type = "rsa";
    no_sftp.sftp = false;
    struct Case {
        const char* name;
        SshdServer::Options options;
        std::optional<tv::SshSetupFailure> failure;  // none: the session is set up
        const char* says;
    };
    std::vector<Case> cases = {{"no SFTP", no_sftp, tv::SshSetupFailure::no_sftp, "offers no SFTP"}};
    // A library that checks RSA host keys with SHA-1 only finds no method in common with a
    // current server whose only host key is RSA.
    if (tv::ssh_library_signs_rsa_with_sha2())
        cases.push_back({"RSA host key only", rsa_only, std::nullopt, ""});
    else
        cases.push_back({"RSA host key only", rsa_only, tv::SshSetupFailure::no_common_method,
                         "no method of encryption or host key"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tv::reset_host_keys();
        SshdServer server(c.options);
        const std::string key = "127.0.0.1:" + std::to_string(server.port());
        tv::trust_host_key(key, server.fingerprint());
        CFTPClient client;
        std::string listing;
        const tv::TransferResult r = client.FTPList(
            "sftp://" + server.user() + ":" + tv::url_escape(server.password()) + "@" + key + "/~/", listing, 20, false);
        if (!c.failure) {
            EXPECT_TRUE(r.ok()) << r.number() << server.log_text();
            continue;
        }
        EXPECT_TRUE(r.session_setup_failed()) << r.number() << server.log_text();
        EXPECT_EQ(tv::last_ssh_setup_failure(), c.failure);
        const std::string text = tv::FTPErrorText(r);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    tv::reset_host_keys();
}

// The RSA test reads the key's unencrypted public part: a passphrase does not hide the type.
TEST(SshKeyKinds, RsaToldFromTheFile) {
    tvtest::TempDir dir("key-kinds");
    const struct {
        const char* name;
        std::vector<std::string> keygen;  // ssh-keygen's options; none: the file is written as is
        bool rsa;
    } cases[] = {
        {"rsa", {"-t", "rsa", "-N", ""}, true},
        {"rsa-protected", {"-t", "rsa", "-N", "secret phrase"}, true},
        {"rsa-pem", {"-t", "rsa", "-m", "PEM", "-N", ""}, true},
        {"ed25519", {"-t", "ed25519", "-N", ""}, false},
        {"ecdsa-protected", {"-t", "ecdsa", "-N", "secret phrase"}, false},
        {"cut", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        if (c.keygen.empty()) {
            dir.write(c.name, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5v\n"
                              "-----END OPENSSH PRIVATE KEY-----\n");
        } else {
            std::vector<std::string> argv{"/usr/bin/ssh-keygen", "-q", "-f", file};
            argv.insert(argv.end(), c.keygen.begin(), c.keygen.end());
            tvtest::ChildProcess p(argv);
            ASSERT_EQ(p.wait(std::chrono::seconds(60)), 0);
        }
        EXPECT_EQ(tv::ssh_key_is_rsa(file), c.rsa);
    }
    EXPECT_FALSE(tv::ssh_key_is_rsa(dir.file("none")));
}

}  // namespace
