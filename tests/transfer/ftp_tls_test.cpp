// Encrypted FTP against the real loopback server with TLS: which connections are encrypted,
// which certificates pass, and that nothing falls back to plain text once TLS was seen.
#include <gtest/gtest.h>
#include <curl/curl.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.h"
#include "transfer/ftp_client.h"
#include "transfer/ftp_error_text.h"
#include "transfer/ftp_security.h"
#include "transfer/transfer_switches.h"
#include "transfer_test_util.h"

using namespace tvtest;
using tv::CFTPClient;
using tv::FtpSecurity;

namespace {

// One set of certificates for the whole program: making them takes a moment.
const TestCertificates& certs() {
    static TestCertificates c;
    return c;
}

// Each test starts from a new run: default mode, nothing trusted or seen, the test CA trusted.
class FtpTls : public ::testing::Test {
protected:
    void SetUp() override {
        tv::reset_ftp_security_state();
        tv::SetFtpSecurity(FtpSecurity::tls_if_offered);
    }
    void TearDown() override {
        tv::reset_ftp_security_state();
        tv::SetFtpSecurity(FtpSecurity::tls_if_offered);
        tv::SetActiveMode(active_);
    }
    ScopedCaFile ca_{certs().ca_file()};
    bool active_ = tv::GetActiveMode();
};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool sent(const FtpServer& ftp, const std::string& line) {
    const auto lines = ftp.command_lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string server_of(const FtpServer& ftp) { return tv::ftp_server_key("127.0.0.1", ftp.port()); }

}  // namespace

TEST_F(FtpTls, TrustedCertificateEncryptsControlAndDataAndFilesArriveWhole) {
    FtpServer ftp(with(TestCertificates::server_switches(certs().trusted()),
                       {"--tls-required", "--tls-require-reuse"}));
    std::string data(200000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 9));
    CFTPClient c;
    ASSERT_TRUE(c.Open());
    for (bool active : {false, true}) {
        tv::SetActiveMode(active);
        const std::string name = active ? "active.bin" : "passive.bin";
        MemorySource source(data);
        ASSERT_EQ(c.PutFile(ftp.url(name), &source, nullptr, std::int64_t(data.size()), true).number(), 0)
            << ftp.log_text();
        EXPECT_EQ(TempDir::read_file(ftp.root() + "/" + name), data);
        std::string listing;
        ASSERT_EQ(c.FTPList(ftp.url(), listing, 10, true).number(), 0) << ftp.log_text();
        EXPECT_NE(listing.find(name), std::string::npos);
    }
    c.Close();
    const auto lines = ftp.command_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "AUTH TLS");                 // before the login
    EXPECT_TRUE(sent(ftp, "PROT P")) << ftp.log_text();
    EXPECT_FALSE(sent(ftp, "PROT C"));
    // Libraries before 8.0.0 would send an active-mode data connection in clear text: with
    // them the data connection stays passive.
    if (curl_version_info(CURLVERSION_NOW)->version_num < 0x080000) {
        EXPECT_EQ(ftp.count("EPRT") + ftp.count("PORT"), 0) << ftp.log_text();
    }
    // The first request took TLS as offered; once it had it, requests demand TLS, which the
    // library treats as another kind of connection: one more login, then that one is kept.
    EXPECT_EQ(ftp.connections(), 2);
    EXPECT_EQ(ftp.log_text().find("not reused"), std::string::npos);
    EXPECT_TRUE(tv::tls_server_seen(server_of(ftp)));
    EXPECT_FALSE(tv::plain_login_seen(server_of(ftp)));
}

// The fixture really insists on the resumed session: a client that does not resume it is
// turned away, so the test above proves that ours does.
TEST_F(FtpTls, FixtureRefusesDataConnectionsWithoutTheResumedSession) {
    FtpServer ftp(with(TestCertificates::server_switches(certs().trusted()),
                       {"--tls-required", "--tls-require-reuse"}));
    CURL* h = curl_easy_init();
    ASSERT_NE(h, nullptr);
    const std::string url = ftp.url();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_CAINFO, certs().ca_file().c_str());
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
    const CURLcode r = curl_easy_perform(h);
    curl_easy_cleanup(h);
    EXPECT_NE(r, CURLE_OK);
    EXPECT_NE(ftp.log_text().find("TLS session not reused"), std::string::npos) << ftp.log_text();
}

TEST_F(FtpTls, PlainServerWithTlsRequiredIsRefusedBeforeTheLogin) {
    FtpServer ftp;
    tv::SetFtpSecurity(FtpSecurity::tls_required);
    CFTPClient c;
    std::string listing;
    const auto r = c.FTPList(ftp.url(), listing, 10, false);
    EXPECT_TRUE(r.tls_unavailable()) << r.number();
    EXPECT_FALSE(sent(ftp, "USER tester")) << ftp.log_text();
    EXPECT_EQ(ftp.count("PASS"), 0);
    EXPECT_NE(tv::FTPErrorText(r).find("does not offer encryption"), std::string::npos);
}

TEST_F(FtpTls, PlainServerWithTlsIfOfferedWorksAndIsNotedUnencrypted) {
    FtpServer ftp;
    CFTPClient c;
    std::string listing;
    EXPECT_TRUE(c.FTPList(ftp.url(), listing, 10, false).ok());
    EXPECT_TRUE(sent(ftp, "AUTH TLS"));
    EXPECT_TRUE(sent(ftp, "USER tester"));
    EXPECT_TRUE(tv::plain_login_seen(server_of(ftp)));
    EXPECT_FALSE(tv::tls_server_seen(server_of(ftp)));
}

TEST_F(FtpTls, PlainModeNeverAsksForTls) {
    FtpServer ftp(TestCertificates::server_switches(certs().trusted()));
    tv::SetFtpSecurity(FtpSecurity::plain);
    CFTPClient c;
    std::string listing;
    EXPECT_TRUE(c.FTPList(ftp.url(), listing, 10, false).ok());
    EXPECT_EQ(ftp.count("AUTH"), 0);
    EXPECT_TRUE(tv::plain_login_seen(server_of(ftp)));
}

// Certificates that do not verify: refused before the login goes out, and remembered with
// their fingerprint for the question to the user.
TEST_F(FtpTls, CertificatesThatDoNotVerifyAreRefusedAndDescribed) {
    struct Case {
        const char* name;
        std::string pem;
        const char* problem;  // a piece of the reason
    } cases[] = {
        {"self-signed", certs().self_signed(), "self-signed"},
        {"wrong host", certs().wrong_host(), "another host name"},
        {"expired", certs().expired(), "expired"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tv::reset_ftp_security_state();
        FtpServer ftp(TestCertificates::server_switches(k.pem));
        CFTPClient c;
        std::string listing;
        const auto r = c.FTPList(ftp.url(), listing, 10, false);
        EXPECT_TRUE(r.certificate_refused()) << r.number();
        EXPECT_EQ(ftp.count("USER"), 0) << ftp.log_text();
        EXPECT_EQ(ftp.count("PASS"), 0);
        auto info = tv::rejected_certificate(server_of(ftp));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->sha256, TestCertificates::fingerprint(k.pem));
        EXPECT_NE(info->problem.find(k.problem), std::string::npos) << info->problem;
        EXPECT_FALSE(info->subject.empty());
        EXPECT_FALSE(info->not_after.empty());
        const std::string text = tv::FTPErrorText(r);
        EXPECT_NE(text.find(info->sha256), std::string::npos) << text;
        EXPECT_FALSE(tv::tls_server_seen(server_of(ftp)));
    }
}

TEST_F(FtpTls, TrustedFingerprintIsCheckedOnEveryConnection) {
    FtpServer self(with(TestCertificates::server_switches(certs().self_signed()),
                        {"--tls-require-reuse"}));
    const std::string fp = TestCertificates::fingerprint(certs().self_signed());
    tv::trust_certificate(server_of(self), fp);
    CFTPClient c;
    MemorySource source("pinned");
    EXPECT_TRUE(c.PutFile(self.url("p.txt"), &source, nullptr, 6, false).ok()) << self.log_text();
    EXPECT_EQ(TempDir::read_file(self.root() + "/p.txt"), "pinned");

    // Another certificate under the same trust: asked about again, never let through.
    FtpServer expired(TestCertificates::server_switches(certs().expired()));
    tv::trust_certificate(server_of(expired), fp);
    std::string listing;
    const auto r = c.FTPList(expired.url(), listing, 10, false);
    EXPECT_TRUE(r.certificate_refused()) << r.number();
    EXPECT_EQ(expired.count("USER"), 0);
    auto info = tv::rejected_certificate(server_of(expired));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->sha256, TestCertificates::fingerprint(certs().expired()));
}

// A pinned server whose certificate has since become one that verifies is still accepted.
TEST_F(FtpTls, PinnedServerWithAVerifyingCertificateIsAccepted) {
    FtpServer ftp(TestCertificates::server_switches(certs().trusted()));
    tv::trust_certificate(server_of(ftp), TestCertificates::fingerprint(certs().self_signed()));
    CFTPClient c;
    std::string listing;
    EXPECT_TRUE(c.FTPList(ftp.url(), listing, 10, false).ok()) << ftp.log_text();
}

TEST_F(FtpTls, AfterTlsTheServerIsNeverUsedInPlainTextAgain) {
    int port;
    {
        FtpServer tls(TestCertificates::server_switches(certs().trusted()));
        port = tls.port();
        CFTPClient c;
        std::string listing;
        ASSERT_TRUE(c.FTPList(tls.url(), listing, 10, false).ok()) << tls.log_text();
    }
    // The same address now answers without TLS: no login is sent.
    FtpServer plain(std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_EQ(plain.port(), port);
    CFTPClient c;
    std::string listing;
    const auto r = c.FTPList(plain.url(), listing, 10, false);
    EXPECT_TRUE(r.tls_unavailable()) << r.number();
    EXPECT_EQ(plain.count("USER"), 0) << plain.log_text();
}

TEST(FtpSecurityNames, FingerprintsAndModesParse) {
    std::string out;
    const std::string colons =
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
    std::string bare = colons;
    bare.erase(std::remove(bare.begin(), bare.end(), ':'), bare.end());
    std::string lower = bare;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    for (const std::string& text : {colons, bare, lower}) {
        ASSERT_TRUE(tv::normalise_fingerprint(text, out)) << text;
        EXPECT_EQ(out, colons);
    }
    EXPECT_FALSE(tv::normalise_fingerprint(bare.substr(2), out));
    EXPECT_FALSE(tv::normalise_fingerprint("ZZ" + bare.substr(2), out));
    FtpSecurity s;
    EXPECT_TRUE(tv::parse_ftp_security("tls-required", s));
    EXPECT_EQ(s, FtpSecurity::tls_required);
    EXPECT_TRUE(tv::parse_ftp_security("plain", s));
    EXPECT_EQ(s, FtpSecurity::plain);
    EXPECT_FALSE(tv::parse_ftp_security("TLS", s));
    EXPECT_EQ(tv::ftp_server_of_url("ftp://u:p%40x@Example.COM:2121/dir/"), "example.com:2121");
    EXPECT_EQ(tv::ftp_server_of_url("ftp://example.com/"), "example.com:21");
    EXPECT_EQ(tv::ftp_server_of_url("http://example.com/"), "");
}
