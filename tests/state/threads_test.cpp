/*
 * Six threads write to one InstallerLog at once, mixing plain lines with journal entries, and the
 * file is then read back to check that the plain lines came out whole and that no line was lost.
 * Each thread's plain lines carry its own number, letter and length, so a torn or mixed line
 * cannot match.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "state/installer_log.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

TEST(LogThreads, LinesFromManyThreadsNeverInterleave) {
    tvtest::TempDir dir;
    InstallerLog log;
    ASSERT_TRUE(log.open(dir.file("log.txt")));
    constexpr int kThreads = 6, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            // Length and letter both depend on t: thread 0 writes 200 times 'a', thread 5 writes
            // 385 times 'f'.
            std::string body(200 + t * 37, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                if (i % 3 == 0)
                    log.journal().add(kKindFtp, true, std::string(1, static_cast<char>('a' + t)) + std::to_string(i),
                                      SettingsSnapshot{}, i);
                else
                    log.write(std::to_string(t) + " " + body + "\n");
            }
        });
    for (auto& th : threads) th.join();

    std::istringstream in(dir.read("log.txt"));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        std::size_t stamp_end = line.find("] ");
        ASSERT_NE(stamp_end, std::string::npos) << line;
        std::string rest = line.substr(stamp_end + 2);
        if (rest.find(" bytes CONTEXT : ") != std::string::npos) continue;
        int t = rest[0] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << rest;
        EXPECT_EQ(rest, std::to_string(t) + " " + std::string(200 + t * 37, static_cast<char>('a' + t)));
    }
    EXPECT_EQ(lines, kThreads * kLines);
    // Indexes 0, 3, ... 297 go to the journal: (300 + 2) / 3 gives 100 per thread, 600 in all.
    EXPECT_EQ(log.journal().size(), static_cast<std::size_t>(kThreads * ((kLines + 2) / 3)));
}

}  // namespace
}  // namespace tv
