// On Windows the TLS library finds no roots of its own: the system's store has to give them,
// each one a certificate it can read.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "platform/system_roots.h"

TEST(SystemRoots, EveryRootOfTheStoreIsACertificate) {
    const std::vector<std::string> roots = tv::system_root_certificates();
    ASSERT_FALSE(roots.empty()) << "the ROOT store gave nothing";
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(roots[i].data());
        X509* cert = d2i_X509(nullptr, &p, long(roots[i].size()));
        EXPECT_NE(cert, nullptr) << "root " << i << " does not parse";
        // The whole entry, not a certificate followed by other bytes.
        EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(roots[i].data()) + roots[i].size()) << i;
        X509_free(cert);
    }
}
