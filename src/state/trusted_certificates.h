#pragma once
// Certificates the user chose to trust, one SHA-256 fingerprint per FTP server ("host:port"),
// kept in the record store under "Veltrax" / "Tarvolo" / "trusted certificates" / <server>,
// value "sha256". A server with a different certificate later is asked about again.
#include <string>

#include "platform/record_store.h"

namespace tv {

// "" when none is stored.
std::string load_trusted_certificate(const std::string& server,
                                     RecordRoots roots = RecordRoots::from_environment());
bool save_trusted_certificate(const std::string& server, const std::string& sha256,
                              RecordRoots roots = RecordRoots::from_environment());

// SFTP host keys the user chose to trust always, the same way: "Veltrax" / "Tarvolo" /
// "trusted host keys" / <server>, value "fingerprint" ("SHA256:...").
std::string load_trusted_host_key(const std::string& server,
                                  RecordRoots roots = RecordRoots::from_environment());
bool save_trusted_host_key(const std::string& server, const std::string& fingerprint,
                           RecordRoots roots = RecordRoots::from_environment());

}  // namespace tv
