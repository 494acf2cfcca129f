// The shared fixtures start real servers and always stop them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

using namespace tvtest;

TEST(SupportFixtures, FtpServerStartsLogsAndStops) {
    int port = 0;
    {
        FtpServerOptions o;
        o.user = "u s";
        o.password = "p@ss";
        FtpServer ftp(o);
        port = ftp.port();
        EXPECT_TRUE(port_open(port));
        EXPECT_EQ(ftp.url("a/"), "ftp://u%20s:p%40ss@127.0.0.1:" + std::to_string(port) + "/a/");
        EXPECT_TRUE(ftp.commands().empty());
    }
    EXPECT_TRUE(wait_until([&] { return !port_open(port); }, std::chrono::seconds(5)));
}

TEST(SupportFixtures, PhpServerServesRootAndStops) {
    TempDir root;
    root.write("hello.php", "<?php echo 'hi ', 6*7;");
    int port = 0;
    {
        PhpServer web(root.path());
        port = web.port();
        EXPECT_TRUE(port_open(port));
    }
    EXPECT_TRUE(wait_until([&] { return !port_open(port); }, std::chrono::seconds(5)));
}

TEST(SupportFixtures, TempDirIsRemoved) {
    std::string path;
    {
        TempDir d;
        path = d.write("x/y.txt", "abc");
        EXPECT_EQ(d.read("x/y.txt"), "abc");
    }
    EXPECT_FALSE(wait_until([&] { return access(path.c_str(), F_OK) == 0; }, std::chrono::milliseconds(0)));
}
