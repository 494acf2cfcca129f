#include "support/test_certificates.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tvtest {
namespace {

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run(const std::string& command) {
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) throw std::runtime_error("cannot run: " + command);
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
}

}  // namespace

TestCertificates::TestCertificates() : dir_("tarvolo-certs") {
    run("/usr/bin/python3 " + quote(std::string(TV_FIXTURES_DIR) + "/make_test_certs.py") + " " +
        quote(dir_.path()));
    ca_ = dir_.file("ca.pem");
    trusted_ = dir_.file("trusted.pem");
    self_signed_ = dir_.file("self.pem");
    wrong_host_ = dir_.file("wrong.pem");
    expired_ = dir_.file("expired.pem");
}

std::string TestCertificates::fingerprint(const std::string& pem_file) {
    // "sha256 Fingerprint=AB:CD:...\n"
    std::string out = run("openssl x509 -noout -fingerprint -sha256 -in " + quote(pem_file));
    const auto eq = out.find('=');
    if (eq == std::string::npos) throw std::runtime_error("no fingerprint: " + out);
    out = out.substr(eq + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<std::string> TestCertificates::server_switches(const std::string& pem_file) {
    return {"--tls-cert", pem_file, "--tls-key", pem_file};
}

ScopedCaFile::ScopedCaFile(const std::string& file) {
    if (const char* v = std::getenv("TARVOLO_FTP_CA_FILE")) {
        had_ = true;
        old_ = v;
    }
    setenv("TARVOLO_FTP_CA_FILE", file.c_str(), 1);
}

ScopedCaFile::~ScopedCaFile() {
    if (had_)
        setenv("TARVOLO_FTP_CA_FILE", old_.c_str(), 1);
    else
        unsetenv("TARVOLO_FTP_CA_FILE");
}

}  // namespace tvtest
