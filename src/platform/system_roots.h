#pragma once
// The certificates the system trusts as roots, for a TLS library that cannot find them itself.
#include <string>
#include <vector>

namespace tv {

// The DER bytes of each root certificate in the system's store. Empty on POSIX, where the TLS
// library reads the system's roots from its default paths; on Windows those paths hold nothing
// and the roots live in the "ROOT" certificate store.
std::vector<std::string> system_root_certificates();

}  // namespace tv
