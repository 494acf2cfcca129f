// The error report's decisions without a server: what the error dialog offers and when, its
// result, the contact fields, the form, the masks, the messages and the log copy for viewing.
#include <gtest/gtest.h>

#include <filesystem>


#include "engine/report/error_report.h"
#include "support/file_access.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

const std::string kQuestion =
    "Would you like to send a log of this setup procedure\nto the provider of this installer in order to "
    "report this event?";

TEST(ErrorDialogPlan, TheOfferComesWithTheFirstReportableErrorOnly) {
    ReportOfferFlags flags;
    // An error that may not offer the report leaves the offer for a later one.
    ErrorDialogPlan p = plan_error_dialog("Package damaged.", false, false, flags);
    EXPECT_EQ(p.text, "Package damaged.\n");
    EXPECT_FALSE(p.offer_report);
    EXPECT_FALSE(flags.report_offered);
    EXPECT_FALSE(flags.report_question_asked);

    p = plan_error_dialog("Loader failed.", true, true, flags);
    EXPECT_EQ(p.text, "Loader failed.\n\n" + kQuestion + "\n");
    EXPECT_TRUE(p.offer_report);
    EXPECT_TRUE(p.retry);
    EXPECT_TRUE(flags.report_offered);
    EXPECT_TRUE(flags.report_question_asked);

    p = plan_error_dialog("Loader failed again.", true, false, flags);
    EXPECT_EQ(p.text, "Loader failed again.\n");
    EXPECT_FALSE(p.offer_report);
    EXPECT_FALSE(p.retry);
}

TEST(ErrorDialogPlan, ResultAndReport) {
    struct Case {
        bool retry, cancel_chosen, result;
    } cases[] = {
        {false, false, true},  // OK
        {false, true, true},   // the close box of a plain message
        {true, false, false},  // Retry
        {true, true, true},    // Cancel
    };
    for (const Case& c : cases) {
        ErrorDialogPlan plan;
        plan.retry = c.retry;
        EXPECT_EQ(error_dialog_result(plan, c.cancel_chosen), c.result) << c.retry << c.cancel_chosen;
    }
    ErrorDialogPlan offered;
    offered.offer_report = true;
    EXPECT_TRUE(report_wanted(offered, true));
    EXPECT_FALSE(report_wanted(offered, false));
    EXPECT_FALSE(report_wanted(ErrorDialogPlan{}, true));
}

TEST(ContactDetails, TrimmedOfBlanksAndControlCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  Jane Doe \t", "Jane Doe"},
        {"\x01\x7f jane@example.test\r\n", "jane@example.test"},
        {"+49 30  1234", "+49 30  1234"},              // inner blanks stay
        {" J\xC3\xBCrgen \xC3\xA9 ", "J\xC3\xBCrgen \xC3\xA9"},  // bytes of characters stay
    };
    for (const Case& c : cases) EXPECT_EQ(trim_contact_field(c.in), c.out) << c.in;
    const ContactDetails t = trimmed({" a ", "\tb\n", " c"});
    EXPECT_EQ(t.name, "a");
    EXPECT_EQ(t.email, "b");
    EXPECT_EQ(t.telephone, "c");
}

TEST(ReportForm, FieldsInOrderWithTheirBytes) {
    const std::string log("line 1\r\n\0\x01\xff" "end", 13);
    ReportFacts facts{"Guestbook", "support@example.com", {}};
    const std::vector<ReportField> form = report_form({"", "", ""}, "It failed.\n", log, facts);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"name", ""},         {"email", ""},           {"tel", ""},
        {"msg", "It failed.\n"}, {"log", log},         {"package-name", "Guestbook"},
        {"manufacturer", "not set"}, {"manufacturer-email", "support@example.com"},
    };
    ASSERT_EQ(form.size(), expected.size());
    for (std::size_t i = 0; i < form.size(); ++i) {
        EXPECT_EQ(form[i].name, expected[i].first);
        EXPECT_EQ(form[i].value, expected[i].second) << form[i].name;
    }
    EXPECT_EQ(form[4].value.size(), 13u);
}

TEST(ReportForm, NoPasswordLeavesWithTheReport) {
    const std::vector<std::string> secrets = {"Ftp-Secret", "", "Web-Secret-Longer"};
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Connecting to ftp://bob:Ftp-Secret@ftp.example.test:21/", "Connecting to ftp://bob:****@ftp.example.test:21/"},
        {"http://web:whatever@www.example.test/x", "http://web:****@www.example.test/x"},
        {"reply: 530 Ftp-Secret refused", "reply: 530 **** refused"},
        {"Web-Secret-Longer and Ftp-Secret", "**** and ****"},
        {std::string("bin\0Ftp-Secret\0", 15), std::string("bin\0****\0", 9)},
        {"nothing secret", "nothing secret"},
    };
    for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.in, secrets), c.out) << c.in;

    ReportFacts facts{"Shop", "m@example.test", secrets};
    const auto form = report_form({"Ftp-Secret", "", ""}, "msg Ftp-Secret", "log Web-Secret-Longer", facts);
    EXPECT_EQ(form[3].value, "msg ****");
    EXPECT_EQ(form[4].value, "log ****");
    EXPECT_EQ(form[0].value, "Ftp-Secret");  // what the user typed as a name is sent as typed
}

TEST(ReportMessages, SentAndFailed) {
    EXPECT_EQ(report_sent_message(), "The report was sent successfully.");
    EXPECT_EQ(report_failed_message("http://download1.veltrax.example/mailer.php",
                                    "/home/u/.local/state/tarvolo/VeltraxInstallerLog_1700000000.txt",
                                    "support@veltrax.example"),
              "There was a problem sending the error report to:\nhttp://download1.veltrax.example/mailer.php\n\n"
              "This application will now open Explorer to show the folder\ncontaining the log file "
              "'VeltraxInstallerLog_1700000000.txt'\n\nPlease email this file to support@veltrax.example");
    // A mailer address with a login never shows its password.
    EXPECT_EQ(report_failed_message("http://u:pw@h/m.php", "L.txt", "s").find("pw"), std::string::npos);
    EXPECT_EQ(report_log_folder("/home/u/state/VeltraxInstallerLog_1.txt"), "/home/u/state/");
    EXPECT_EQ(report_log_folder("/home/u/state/prog/../VeltraxInstallerLog_1.txt"), "/home/u/state/prog/../");
}

TEST(ViewLog, ACopyForTheViewerOnly) {
    tvtest::TempDir dir;
    std::string log(3000, 'x');  // more than a few 1024-byte pieces
    log += std::string("\0\r\n\xff", 4);
    const std::string path = dir.write("VeltraxInstallerLog_1.txt", log);
    tvtest::TempDir temp;

    const std::string first = copy_log_for_viewing(path, temp.path());
    const std::string second = copy_log_for_viewing(path, temp.path());
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);  // a fresh name every time
    EXPECT_EQ(std::filesystem::path(first).parent_path(), std::filesystem::path(temp.path()));
    EXPECT_EQ(first.substr(first.size() - 4), ".txt");
    EXPECT_EQ(tvtest::TempDir::read_file(first), log);
    EXPECT_NE(tvtest::private_to_user(first), false);

    EXPECT_EQ(copy_log_for_viewing(dir.file("missing.txt"), temp.path()), "");
    EXPECT_EQ(copy_log_for_viewing("", temp.path()), "");
    EXPECT_EQ(copy_log_for_viewing(path, temp.file("no-such-folder")), "");

    std::string read;
    EXPECT_TRUE(read_log_file(path, read));
    EXPECT_EQ(read, log);
    EXPECT_FALSE(read_log_file(dir.file("missing.txt"), read));
    EXPECT_EQ(read, "");
}

}  // namespace
}  // namespace tv
