// A transfer interrupt cuts off, from another thread, a request that waits for a server, and
// refuses new ones without reaching the network until it is reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "support/test_support.h"
#include "transfer/ftp_client.h"
#include "transfer/transfer_interrupt.h"

using namespace tvtest;
using namespace std::chrono_literals;

TEST(TransferInterrupt, CutsOffARequestWaitingForASilentServer) {
    // Every reply an hour late: the request waits for the greeting.
    FtpServer ftp(std::vector<std::string>{"--delay-ms", "3600000"});
    tv::TransferInterrupt interrupt;
    std::atomic<bool> started{false};
    auto request = std::async(std::launch::async, [&] {
        tv::CFTPClient c;
        c.interrupt = &interrupt;
        c.Open();
        std::string out;
        started = true;
        const int result = c.FTPList(ftp.url(), out, 30, true).number();
        c.Close();
        return result;
    });
    ASSERT_TRUE(wait_until([&] { return started.load(); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(request.wait_for(0s), std::future_status::timeout) << "nothing should have come back";
    interrupt.interrupt();
    ASSERT_EQ(request.wait_for(15s), std::future_status::ready) << "the request kept waiting";
    EXPECT_NE(request.get(), 0);
}

TEST(TransferInterrupt, RefusesNewRequestsUntilReset) {
    FtpServer ftp;
    tv::TransferInterrupt interrupt;
    interrupt.interrupt();
    tv::CFTPClient c;
    c.interrupt = &interrupt;
    c.Open();
    // A command that would be retried is not: the cut is on purpose.
    EXPECT_NE(c.FTPMkDir(ftp.url(), "d", true).number(), 0);
    EXPECT_EQ(ftp.connections(), 0);
    EXPECT_FALSE(std::filesystem::exists(ftp.root() + "/d"));
    interrupt.reset();
    EXPECT_EQ(c.FTPMkDir(ftp.url(), "d", true).number(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(ftp.root() + "/d"));
    c.Close();
}
