#pragma once
// Certificates for the TLS tests, made when a test starts (fixtures/make_test_certs.py): a test
// CA and, for 127.0.0.1, a certificate it signed, a self-signed one, one for another host name
// and an expired one (signed by the CA). Each server file holds the key and the certificate,
// as ftpserver.py's --tls-cert takes them.
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tvtest {

class TestCertificates {
public:
    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The CA's certificate: what TARVOLO_FTP_CA_FILE names for the client to trust.
    const std::string& ca_file() const { return ca_; }
    const std::string& trusted() const { return trusted_; }     // CA-signed, 127.0.0.1
    const std::string& self_signed() const { return self_signed_; }
    const std::string& wrong_host() const { return wrong_host_; }  // CA-signed, wrong.example
    const std::string& expired() const { return expired_; }    // CA-signed, 127.0.0.1, expired

    // "AB:CD:..." SHA-256 of a server file's certificate (the openssl command's own figure).
    static std::string fingerprint(const std::string& pem_file);
    // Switches for FtpServerOptions: {"--tls-cert", file, "--tls-key", file}.
    static std::vector<std::string> server_switches(const std::string& pem_file);

private:
    TempDir dir_;
    std::string ca_, trusted_, self_signed_, wrong_host_, expired_;
};

// Sets TARVOLO_FTP_CA_FILE for the test's lifetime (child processes inherit it).
class ScopedCaFile {
public:
    explicit ScopedCaFile(const std::string& file);
    ~ScopedCaFile();
    ScopedCaFile(const ScopedCaFile&) = delete;
    ScopedCaFile& operator=(const ScopedCaFile&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

}  // namespace tvtest
