// Server replies are outside input: over-long, binary or unterminated reply
// lines must neither crash the client nor grow what it keeps.
#include <gtest/gtest.h>

#include "scripted_ftp_server.h"
#include "transfer/ftp_client.h"

using namespace tvtest;
using tv::CFTPClient;

namespace {

std::string binary_junk(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        char c = char(1 + (i * 37) % 255);
        s += (c == '\n' || c == '\r') ? 'x' : c;
    }
    return s;
}

// A minimal login; `cwd_reply` answers CWD.
ScriptedFtpServer::Script login_then(std::string cwd_reply) {
    return [cwd_reply](const std::string& cmd) -> std::string {
        const std::string verb = cmd.substr(0, cmd.find(' '));
        if (verb == "USER") return "331 password please\r\n";
        if (verb == "PASS") return "230-" + binary_junk(3000) + "\r\n230 logged in\r\n";
        if (verb == "PWD") return "257 \"/\" is current\r\n";
        if (verb == "CWD") return cwd_reply;
        if (verb == "QUIT") return "221 bye\r\n";
        return "502 not here\r\n";
    };
}

}  // namespace

TEST(HostileReplies, OverlongReplyLineIsCappedWithItsLineEnd) {
    ScriptedFtpServer server("220-" + binary_junk(12000) + "\r\n220 hello\r\n",
                             login_then("250 " + std::string(12000, 'A') + "\r\n"));
    CFTPClient c;
    ASSERT_TRUE(c.Open());
    c.response_timeout = 5;
    EXPECT_EQ(c.FTPChangeDir(server.url(), "sub", true).number(), 0);
    const std::string reply = c.GetLastResponse();
    EXPECT_EQ(reply.size(), CFTPClient::kMaxReplyLine + 1);
    EXPECT_EQ(reply.substr(0, 8), "250 AAAA");
    EXPECT_EQ(reply.back(), '\n');
    c.Close();
}

TEST(HostileReplies, UnterminatedOrGarbageRepliesFailCleanly) {
    const std::string scripts[] = {
        "250 done",                                // no line end, then the server closes
        binary_junk(500) + "\r\n",                 // not a reply at all
        "250-" + binary_junk(200000) + "\r\n",     // an endless continuation line
    };
    for (const auto& cwd_reply : scripts) {
        ScriptedFtpServer server("220 hello\r\n", login_then(cwd_reply));
        CFTPClient c;
        ASSERT_TRUE(c.Open());
        c.response_timeout = 2;
        EXPECT_NE(c.FTPChangeDir(server.url(), "sub", true).number(), 0);
        EXPECT_LE(c.GetLastResponse().size(), CFTPClient::kMaxReplyLine + 1);
        c.Close();
    }
}
