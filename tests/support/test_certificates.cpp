#include "support/test_certificates.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/environment.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tvtest {
namespace {

// Runs a Linux program to its end (through ChildProcess, so under wine too); its output.
std::string run(const std::vector<std::string>& argv) {
    TempDir work("tarvolo-run");
    ChildProcess::Options options;
    options.capture_stdout = true;
    options.stderr_file = work.file("stderr.txt");
    ChildProcess p(argv, options);
    std::string out, line;
    while (p.read_line(line, std::chrono::seconds(60))) out += line + "\n";
    const int status = p.wait(std::chrono::seconds(60));
    if (status != 0) {
        std::string command;
        for (const auto& a : argv) command += a + " ";
        throw std::runtime_error("failed (" + std::to_string(status) + "): " + command + "\n" + out +
                                 work.read("stderr.txt"));
    }
    return out;
}

}  // namespace

TestCertificates::TestCertificates() : dir_("tarvolo-certs") {
    run({"/usr/bin/python3", std::string(TV_FIXTURES_DIR) + "/make_test_certs.py", dir_.path()});
    ca_ = dir_.file("ca.pem");
    trusted_ = dir_.file("trusted.pem");
    self_signed_ = dir_.file("self.pem");
    wrong_host_ = dir_.file("wrong.pem");
    expired_ = dir_.file("expired.pem");
}

std::string TestCertificates::fingerprint(const std::string& pem_file) {
    // "sha256 Fingerprint=AB:CD:...\n"
    std::string out = run({"/usr/bin/openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", pem_file});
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
    if (const auto v = tv::environment_variable("TARVOLO_FTP_CA_FILE")) {
        had_ = true;
        old_ = *v;
    }
    tv::set_environment_variable("TARVOLO_FTP_CA_FILE", file);
}

ScopedCaFile::~ScopedCaFile() {
    tv::set_environment_variable("TARVOLO_FTP_CA_FILE",
                                 had_ ? std::optional<std::string>(old_) : std::nullopt);
}

}  // namespace tvtest
