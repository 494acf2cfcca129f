// The report posted to real mailers (tests/fixtures/php/mailer.php under php -S on loopback):
// every field arrives byte for byte, the first mailer is left for the second when it answers
// anything but "OK" or is not there, and the sender runs on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "state/installer_log.h"
#include "engine/report/report_mailer.h"
#include "support/mailer.h"
#include "support/silent_port.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace tv {
namespace {

using Fields = tvtest::Mailer::Fields;

Fields fields_of(const std::vector<ReportField>& form) {
    Fields out;
    for (const ReportField& f : form) out.emplace_back(f.name, f.value);
    return out;
}

// A log as the installer writes it, with a zero byte and other binary bytes in a line.
std::string binary_log() {
    std::string log = "[2024/03/05 07:08:09] Package name:\t\tGuestbook\r\n";
    log += std::string("[2024/03/05 07:08:10] reply \0\x01\x02\xfe\xff end\r\n", 36);
    log += "\r\n\r\n--not a boundary\r\n";
    return log;
}

const ReportFacts kFacts{"Guestbook", "support@example.com", {}};

std::string closed_port_url() { return "http://127.0.0.1:" + std::to_string(tvtest::free_port()) + "/mailer.php"; }

TEST(ReportMailer, EveryFieldArrivesByteForByte) {
    tvtest::Mailer mailer;
    const std::vector<ReportField> form = report_form({"", "", ""}, "Error text\nsecond line\n", binary_log(), kFacts);
    mailer.expect(fields_of(form));

    const MailerReply reply = post_report(mailer.url(), form);
    EXPECT_TRUE(reply.result.ok());
    EXPECT_EQ(reply.http_status, 200);
    EXPECT_EQ(reply.body, "OK");  // the mailer's own check passed
    EXPECT_TRUE(reply.accepted());

    const auto got = mailer.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].verdict, "OK");
    EXPECT_EQ(got[0].fields, fields_of(form));
    EXPECT_EQ(got[0].fields[4].second.size(), binary_log().size());
    for (int i : {0, 1, 2}) EXPECT_EQ(got[0].fields[i].second, "") << got[0].fields[i].first;
}

TEST(ReportMailer, TheMailersOwnCheckFindsADifference) {
    tvtest::Mailer mailer;
    const std::vector<ReportField> form = report_form({"Jane", "", ""}, "msg", binary_log(), kFacts);
    Fields expected = fields_of(form);
    expected[4].second[60] ^= 1;  // one bit of the log
    mailer.expect(expected);
    const MailerReply reply = post_report(mailer.url(), form);
    EXPECT_FALSE(reply.accepted());
    EXPECT_EQ(reply.body.rfind("field log differs at byte 60", 0), 0u) << reply.body;
}

// Which mailer ends up with the report, for each way the first one can fail.
TEST(ReportMailer, FirstThenSecond) {
    struct Case {
        const char* what;
        std::string primary_reply;  // empty: the mailer's verdict
        int primary_status;         // 0: as usual
        bool primary_down;
        bool sent_to_primary;
    } cases[] = {
        {"OK", "", 0, false, true},
        {"OK with a line end", "OK\n", 0, false, false},
        {"lower case", "ok", 0, false, false},
        {"blank before", " OK", 0, false, false},
        {"an error page", "<html>Internal error</html>", 500, false, false},
        {"OK with an error status still counts", "", 500, false, true},
        {"down", "", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tvtest::Mailer primary, secondary;
        const std::vector<ReportField> form = report_form({"Jane Doe", "jane@example.test", "+1 555"}, "It failed.",
                                                         binary_log(), kFacts);
        primary.expect(fields_of(form));
        secondary.expect(fields_of(form));
        if (!c.primary_reply.empty()) primary.answer(c.primary_reply);
        if (c.primary_status) primary.status(c.primary_status);
        if (c.primary_down) primary.stop();

        std::vector<std::pair<int, std::string>> announced;
        const ReportOutcome out =
            send_to_mailers({primary.url(), secondary.url()}, form,
                            [&](int n, const std::string& address) { announced.emplace_back(n, address); });
        EXPECT_TRUE(out.sent);
        EXPECT_FALSE(out.cancelled);
        ASSERT_EQ(out.attempts.size(), c.sent_to_primary ? 1u : 2u);
        EXPECT_EQ(announced.front(), std::make_pair(1, primary.url()));
        EXPECT_EQ(announced.size(), out.attempts.size());
        if (!c.primary_down) {
            ASSERT_EQ(primary.requests().size(), 1u);
            EXPECT_EQ(primary.requests()[0].verdict, "OK");  // it got the report whole, then refused
        } else {
            EXPECT_TRUE(out.attempts[0].result.cannot_connect());
        }
        const auto second = secondary.requests();
        if (c.sent_to_primary) {
            EXPECT_TRUE(second.empty());
        } else {
            EXPECT_EQ(announced.back(), std::make_pair(2, secondary.url()));
            ASSERT_EQ(second.size(), 1u);
            EXPECT_EQ(second[0].verdict, "OK");
            EXPECT_EQ(second[0].fields, fields_of(form));
        }
    }
}

TEST(ReportMailer, BothRefuseAndTheLogSaysHow) {
    tvtest::Mailer secondary;
    secondary.answer("OK\n");
    const std::string down = closed_port_url();
    const ReportOutcome out = send_to_mailers({down, secondary.url()}, report_form({}, "m", "l", kFacts));
    EXPECT_FALSE(out.sent);
    EXPECT_FALSE(out.cancelled);
    ASSERT_EQ(out.attempts.size(), 2u);
    const auto lines = report_log_lines(out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Error report to " + down + " failed: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Error report to " + secondary.url() + " not accepted: HTTP status 200, reply \"OK\\n\"\n");

    tvtest::Mailer good;
    const ReportOutcome ok = send_to_mailers({good.url(), down}, report_form({}, "m", "l", kFacts));
    EXPECT_EQ(report_log_lines(ok), std::vector<std::string>{"Error report sent to " + good.url() + " (HTTP status 200)\n"});
}

TEST(ReportSender, WorksOnItsOwnThreadAndReadsTheLogFile) {
    tvtest::TempDir dir;
    InstallerLog log;
    ASSERT_TRUE(log.open(dir.file("VeltraxInstallerLog_1.txt")));
    log.write("Connecting to ftp://bob:Pass-1234@ftp.example.test:21/\n");
    log.write(std::string("binary \0\xff\n", 10));
    std::string log_bytes;
    ASSERT_TRUE(log.read_all(log_bytes));
    ASSERT_EQ(log_bytes.find("Pass-1234"), std::string::npos);

    tvtest::Mailer primary, secondary;
    primary.answer("busy");
    ReportRequest request;
    request.mailers = {primary.url(), secondary.url()};
    request.contact = {"Jane", "", "555"};
    request.message = "Upload failed: secret Pass-1234 in a reply";
    request.log_path = log.path();
    request.facts = {"Guestbook", "support@example.com", {"Pass-1234"}};
    const Fields expected = fields_of(report_form(request.contact, request.message, log_bytes, request.facts));
    EXPECT_EQ(expected[3].second, "Upload failed: secret **** in a reply");
    secondary.expect(expected);

    const std::thread::id caller = std::this_thread::get_id();
    std::mutex m;
    std::vector<int> attempts;
    std::atomic<int> finished{0};
    ReportOutcome outcome;
    bool on_other_thread = true;
    auto sender = ReportSender::start(request, {[&](int n, const std::string&) {
                                                    std::lock_guard<std::mutex> hold(m);
                                                    attempts.push_back(n);
                                                    on_other_thread &= std::this_thread::get_id() != caller;
                                                },
                                                [&](const ReportOutcome& o) {
                                                    std::lock_guard<std::mutex> hold(m);
                                                    outcome = o;
                                                    on_other_thread &= std::this_thread::get_id() != caller;
                                                    finished.fetch_add(1);
                                                }});
    ASSERT_NE(sender, nullptr);
    sender.reset();  // the thread keeps itself alive
    ASSERT_TRUE(tvtest::wait_until([&] { return finished.load() == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(ReportSender::wait_all(std::chrono::seconds(10)));
    std::lock_guard<std::mutex> hold(m);
    EXPECT_TRUE(on_other_thread);
    EXPECT_EQ(attempts, (std::vector<int>{1, 2}));
    EXPECT_TRUE(outcome.sent);
    ASSERT_EQ(secondary.requests().size(), 1u);
    EXPECT_EQ(secondary.requests()[0].verdict, "OK");
    EXPECT_EQ(secondary.requests()[0].fields, expected);
}

TEST(ReportSender, AnUnreadableLogIsSentEmpty) {
    tvtest::Mailer mailer;
    ReportRequest request;
    request.mailers = {mailer.url(), closed_port_url()};
    request.message = "m";
    request.log_path = "/nonexistent/VeltraxInstallerLog_1.txt";
    request.facts = kFacts;
    mailer.expect(fields_of(report_form({}, "m", "", kFacts)));
    std::atomic<bool> sent{false}, done{false};
    ASSERT_NE(ReportSender::start(request, {{}, [&](const ReportOutcome& o) {
                                                sent = o.sent;
                                                done = true;
                                            }}),
              nullptr);
    ASSERT_TRUE(tvtest::wait_until([&] { return done.load(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(sent.load());
}

TEST(ReportSender, CancelEndsAMailerThatNeverAnswers) {
    tvtest::SilentPort silent;
    tvtest::Mailer secondary;
    ReportRequest request;
    request.mailers = {silent.url("/mailer.php"), secondary.url()};
    request.facts = kFacts;
    std::atomic<int> attempts{0}, finished{0};
    std::atomic<bool> cancelled{false}, sent{true};
    auto sender = ReportSender::start(request, {[&](int, const std::string&) { attempts.fetch_add(1); },
                                                [&](const ReportOutcome& o) {
                                                    cancelled = o.cancelled;
                                                    sent = o.sent;
                                                    finished.fetch_add(1);
                                                }});
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(tvtest::wait_until([&] { return attempts.load() == 1; }));
    // Still waiting for the silent mailer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(finished.load(), 0);
    EXPECT_EQ(ReportSender::running(), 1);
    sender->cancel();
    ASSERT_TRUE(tvtest::wait_until([&] { return finished.load() == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(ReportSender::wait_all(std::chrono::seconds(10)));
    EXPECT_TRUE(cancelled.load());
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(attempts.load(), 1);  // no second attempt after a cancel
    EXPECT_TRUE(secondary.requests().empty());
}

}  // namespace
}  // namespace tv
