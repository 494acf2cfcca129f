// tarvolo-install over encrypted FTP, end to end: a whole installation over TLS arrives byte for
// byte; certificates that do not verify stop the run with their fingerprint unless that
// fingerprint is given with --trust-certificate; a server without TLS stops a run that requires
// it, and one that allows plain FTP says so on the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "install/install_rig.h"
#include "platform/record_store.h"

namespace tvtest {
namespace {

// The static is built on the first call and lives until the process ends, so the tests here share
// one set of certificates and a fingerprint taken in one place stays valid in another.
const TestCertificates& certs() {
  static TestCertificates c;
  return c;
}

// One FTP server and one web server over the same folder. The web server's initializer reads
// ftp.root(), so ftp has to stay declared before web. The constructor body runs after both members
// exist, and adds the www folder that args() names as the target.
struct Target {
  explicit Target(std::vector<std::string> switches = {}) : ftp(std::move(switches)) {
    fs::create_directories(ftp.root() + "/www");
  }
  FtpServer ftp;
  PhpServer web{ftp.root()};
};

std::vector<std::string> tls_switches(const std::string& pem, std::vector<std::string> more = {}) {
  std::vector<std::string> s = TestCertificates::server_switches(pem);
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

// Keeps records, logs and state in temporary folders that are new for each test. Several runs
// within one test share them, so a later run can see what an earlier one stored.
class InstallTls : public ::testing::Test {
 protected:
  TempDir records{"tarvolo-tls-records"};
  TempDir logs{"tarvolo-tls-logs"};
  TempDir state{"tarvolo-tls-state"};

  // The password travels in the environment, not in the arguments. The CA file is handed over in
  // each run, so an unverified certificate in these tests is refused although a CA is configured.
  std::vector<std::pair<std::string, std::string>> env() {
    return {{"TARVOLO_FTP_PASSWORD", "secret"},
            {"XDG_STATE_HOME", state.path()},
            {"TARVOLO_RECORD_USER_DIR", records.path()},
            {"TARVOLO_RECORD_MACHINE_DIR", records.file("machine")},
            {"TARVOLO_FTP_CA_FILE", certs().ca_file()}};
  }
  // Builds the command line, program first. FTP folder www and the web address www/ are the same
  // place, since the web server serves the FTP root. The extra switches go last.
  std::vector<std::string> args(const Package& pkg, const Target& t,
                                std::vector<std::string> more = {}) {
    std::vector<std::string> a{pkg.installer(), "--ftp-host", "127.0.0.1", "--ftp-port",
                               std::to_string(t.ftp.port()), "--ftp-user", t.ftp.user(),
                               "--ftp-dir", "www", "--http-url", t.web.url("www/"),
                               "--log-dir", logs.path(), "--yes"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // Reads one value from the record the installation left behind. It insists on a single record:
  // with two it returns "(2 records)", which matches no expected value, so the failed comparison
  // shows the count.
  std::string saved(const std::string& name) {
    tv::RecordStore store("Veltrax", {"Tarvolo", "77", "Shop"},
                          tv::RecordRoots{records.path(), records.file("machine")});
    const auto keys = store.sub_keys();
    if (keys.size() != 1) return "(" + std::to_string(keys.size()) + " records)";
    store.set_path({keys[0]});
    return store.read_text(name, "(none)");
  }
};

// The fingerprint as a user might paste it: lower case, without colons.
std::string bare_lower(std::string fp) {
  fp.erase(std::remove(fp.begin(), fp.end(), ':'), fp.end());
  // tolower is undefined for negative values other than EOF, and char may be signed, hence the
  // cast. "AB:CD" ends up as "abcd".
  for (char& c : fp) c = char(std::tolower(static_cast<unsigned char>(c)));
  return fp;
}

}  // namespace

TEST_F(InstallTls, WholeInstallationOverTlsArrivesByteForByte) {
  Package pkg(12, 40000, false);
  // The server itself insists on TLS here, so a client that fell back to plain FTP could not
  // finish the installation.
  Target t(tls_switches(certs().trusted(), {"--tls-required", "--tls-require-reuse"}));
  Installer run(args(pkg, t, {"--ftp-security", "tls-required"}), env());
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_installed(pkg, t.ftp.root() + "/www");
  EXPECT_TRUE(work_folders(t.ftp.root() + "/www/app").empty());
  EXPECT_NE(r.out.find("The connection to the FTP server is encrypted (TLS)."), std::string::npos)
      << r.out;
  // The server's log is the witness for session reuse on the data connections. PROT is the FTP
  // command that sets their protection, so its presence shows that more than the login was
  // covered.
  EXPECT_EQ(t.ftp.log_text().find("not reused"), std::string::npos);
  EXPECT_GT(t.ftp.count("PROT"), 0);
  EXPECT_EQ(saved("ftp_security"), "tls-required");
}

// Each certificate that does not verify: no login, the fingerprint in the message; with that
// fingerprint trusted (any spelling) the installation goes through.
TEST_F(InstallTls, UnverifiedCertificatesNeedTheirFingerprint) {
  Package pkg(2, 3000, false);
  struct Case {
    const char* name;
    std::string pem;
    const char* problem;
  } cases[] = {{"self-signed", certs().self_signed(), "self-signed"},
               {"wrong host", certs().wrong_host(), "another host name"},
               {"expired", certs().expired(), "expired"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new server for each certificate, so the PASS counts below start at zero and the www folder
    // starts empty.
    Target t(tls_switches(k.pem, {"--tls-require-reuse"}));
    const std::string fp = TestCertificates::fingerprint(k.pem);
    {
      Installer run(args(pkg, t), env());
      // No --ftp-security is given, so this is the default mode: being free to use plain FTP must
      // not make the installer accept a certificate it cannot verify.
      const RunResult r = run.finish();
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE(r.err.find("SHA-256 fingerprint: " + fp), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--trust-certificate " + fp), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(k.problem), std::string::npos) << r.err;
      EXPECT_EQ(t.ftp.count("PASS"), 0) << "no password to an unverified server";
      EXPECT_TRUE(fs::is_empty(t.ftp.root() + "/www"));
    }
    // Another certificate's fingerprint does not let this one through.
    {
      // This fingerprint is well formed, so it passes the option check that would end with status
      // 2. The refusal with status 1 therefore comes from comparing it with the server's
      // certificate.
      const std::string other = TestCertificates::fingerprint(certs().trusted());
      Installer run(args(pkg, t, {"--trust-certificate", other}), env());
      const RunResult r = run.finish();
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE(r.err.find("SHA-256 fingerprint: " + fp), std::string::npos) << r.err;
      // The log is not cleared between the runs, so zero covers this run and the one before it.
      EXPECT_EQ(t.ftp.count("PASS"), 0);
    }
    Installer run(args(pkg, t, {"--trust-certificate", bare_lower(fp)}), env());
    const RunResult r = run.finish();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_installed(pkg, t.ftp.root() + "/www");
  }
}

TEST_F(InstallTls, ServerWithoutTls) {
  Package pkg(2, 3000, false);
  {
    Target t;
    // Written with "=", while the other tests pass the value as a separate argument; both
    // spellings have to work.
    Installer run(args(pkg, t, {"--ftp-security=tls-required"}), env());
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("The FTP server does not offer encryption (TLS), and this installation "
                         "requires it."),
              std::string::npos)
        << r.err;
    // The refusal comes before the login starts, so not even the user name goes out unencrypted.
    EXPECT_EQ(t.ftp.count("USER"), 0) << t.ftp.log_text();
  }
  Target t;
  Installer run(args(pkg, t), env());
  const RunResult r = run.finish();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("The connection to the FTP server is not encrypted: the server does not "
                     "offer TLS."),
            std::string::npos)
      << all;
  expect_installed(pkg, t.ftp.root() + "/www");
  // What is recorded is the mode the run used by default, not the fact that this connection ended
  // up unencrypted.
  EXPECT_EQ(saved("ftp_security"), "tls-if-offered");
}

// No package or server is created here, so the refusal has to come from reading the switches
// alone. Status 2 tells it apart from the status 1 of a run that was stopped by the server's
// behaviour.
TEST_F(InstallTls, OptionsAreChecked) {
  // "AB:CD" is too short for a SHA-256 value. The string of 64 letters g has the right length, but
  // g is not a hexadecimal digit, so length alone must not be enough.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"x.exe", "--ftp-security", "tls"}, "--ftp-security needs tls-if-offered, tls-required or plain"},
      {{"x.exe", "--trust-certificate", "AB:CD"}, "--trust-certificate needs a SHA-256 fingerprint"},
      {{"x.exe", "--trust-certificate", std::string(64, 'g')}, "--trust-certificate needs"},
  };
  for (const auto& [a, text] : cases) {
    Installer run(a, env());
    const RunResult r = run.finish(std::chrono::seconds(20));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
  }
}

}  // namespace tvtest
