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

}  // namespace tv
