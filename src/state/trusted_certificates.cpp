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

}  // namespace tv
