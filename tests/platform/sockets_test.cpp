// The host-name check of a pinned server asks whether the host is an address or a name.
#include <gtest/gtest.h>

#include "platform/sockets.h"

TEST(IpAddress, TellsAddressesFromNames) {
    const struct {
        const char* host;
        bool address;
    } cases[] = {
        {"127.0.0.1", true},       {"192.168.10.254", true},  {"::1", true},
        {"fe80::1", true},         {"2001:db8::8a2e:370:7334", true},
        {"::ffff:10.0.0.1", true}, {"localhost", false},      {"ftp.example.com", false},
        {"1.2.3", false},          {"256.1.1.1", false},      {"1.2.3.4.5", false},
        {"[::1]", false},          {"::1%eth0", false},       {"", false},
        {"10.0.0.1 ", false},      {"1::2::3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tv::is_ip_address(c.host), c.address) << '"' << c.host << '"';
}
