// The result-code tables: user messages and the retry loop's stop rule.
#include <gtest/gtest.h>

#include "transfer/ftp_client.h"
#include "transfer/ftp_error_text.h"

TEST(TransferCodes, ErrorTextTable) {
    const std::pair<int, std::string> table[] = {
        {28, "Connection timed out."},
        {6, "Unable to resolve host."},
        {56, "A data transfer error occured.\nPerhaps a firewall is blocking the connection?"},
        {7, "Unable to connect to the FTP server."},
        {10, "FTP password incorrect."},
        {67, "FTP password incorrect."},
        {12, "Unknown FTP username."},
        {9, "FTP access denied to this folder.\n"
            "Please check the folder exists and that you can access it."},
        {18, ""},
        {0, ""},
        {25, ""},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(tv::FTPErrorText(tv::TransferResult(code)), text) << code;
}

TEST(TransferCodes, ErrorTextGoesThroughTheTranslator) {
    tv::set_transfer_translator([](const std::string& s) { return "<" + s + ">"; });
    EXPECT_EQ(tv::FTPErrorText(tv::TransferResult(56)),
              "<A data transfer error occured.\n><Perhaps a firewall is blocking the connection?>");
    tv::set_transfer_translator(nullptr);
    EXPECT_EQ(tv::FTPErrorText(tv::TransferResult(28)), "Connection timed out.");
}

TEST(TransferCodes, RetryStopRule) {
    struct Case {
        int result;
        long reply;
        bool final;
    };
    const Case table[] = {
        {0, 226, true},   {6, 0, true},    {7, 0, true},     {9, 550, true},  {10, 0, true},
        {67, 530, true},  {21, 550, true}, {42, 0, true},    {19, 550, true}, {19, 553, true},
        {25, 553, true},  {25, 550, true}, {25, 451, false}, {25, 452, false}, {19, 450, false},
        {28, 0, false},   {56, 0, false},  {55, 0, false},   {18, 426, false}, {23, 0, false},
    };
    for (const auto& c : table)
        EXPECT_EQ(tv::transfer_result_is_final(c.result, c.reply), c.final)
            << c.result << "/" << c.reply;
}
