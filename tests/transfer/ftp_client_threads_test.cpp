// Several kept clients on several threads at once, as the upload pool runs them.
#include <gtest/gtest.h>

#include <thread>

#include "support/test_support.h"
#include "transfer/ftp_client.h"
#include "transfer/transfer_switches.h"
#include "transfer_test_util.h"

using namespace tvtest;

TEST(FtpClientThreads, ParallelKeptClientsUploadEveryFileOnce) {
    // Done once before any thread starts, so the clients do not race over process-wide setup.
    tv::transfer_global_init();
    FtpServer ftp;
    constexpr int kThreads = 4, kFiles = 15;
    // Each thread writes its own element, so no lock is needed, and the checks wait until after
    // the join.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            tv::CFTPClient c;
            c.Open();
            const std::string folder = "t" + std::to_string(t);
            failures[t] += c.FTPMkDir(ftp.url(), folder, true).number() != 0;
            for (int i = 0; i < kFiles; ++i) {
                MemorySource src(folder + "-" + std::to_string(i));
                failures[t] += c.PutFile(ftp.url(folder + "/" + std::to_string(i)), &src, nullptr,
                                         -1, true).number() != 0;
            }
            c.Close();
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(TempDir::read_file(ftp.root() + "/t" + std::to_string(t) + "/" +
                                         std::to_string(i)),
                      "t" + std::to_string(t) + "-" + std::to_string(i));
    }
    // Each client sends 16 requests, one folder and 15 files, yet logs in once: 4 logins and 60
    // uploads in total.
    EXPECT_EQ(ftp.count("USER"), kThreads);
    EXPECT_EQ(ftp.count("STOR"), kThreads * kFiles);
}
