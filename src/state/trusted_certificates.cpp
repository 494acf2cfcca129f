#include "state/trusted_certificates.h"

namespace tv {
std::string load_trusted_certificate(const std::string& server, RecordRoots roots) {
    RecordStore store("Veltrax", {"Tarvolo", "trusted certificates"}, std::move(roots));
    store.set_path({server});
    return store.read_text("sha256", "");
}

bool save_trusted_certificate(const std::string& server, const std::string& sha256,
                              RecordRoots roots) {
    RecordStore store("Veltrax", {"Tarvolo", "trusted certificates"}, std::move(roots));
    store.set_path({server});
    store.write_text("sha256", sha256);
    return store.flush();
}

std::string load_trusted_host_key(const std::string& server, RecordRoots roots) {
    RecordStore store("Veltrax", {"Tarvolo", "trusted host keys"}, std::move(roots));
    store.set_path({server});
    return store.read_text("fingerprint", "");
}

bool save_trusted_host_key(const std::string& server, const std::string& fingerprint, RecordRoots roots) {
    RecordStore store("Veltrax", {"Tarvolo", "trusted host keys"}, std::move(roots));
    store.set_path({server});
    store.write_text("fingerprint", fingerprint);
    return store.flush();
}

}  // namespace tv
