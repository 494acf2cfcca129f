/*
 * Posts a report form to the primary mailer and, when that one does not accept it, to the
 * secondary, on a detached thread. start launches run, which reads the log, builds the form and
 * passes it through send_to_mailers to post_report; the outcome then goes to the finished
 * callback, and report_log_lines can turn it into text. The worker and cancel share the sender's
 * interrupt, while g_running counts the workers for wait_all.
 */
#include "engine/report/report_mailer.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "state/product_settings.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"

namespace tv {

MailerAddresses configured_mailers() {
    const ProductSettings& p = product_settings();
    return {p.mailer_url_primary, p.mailer_url_secondary};
}

// Uses a new client for each call, so no state of a failed attempt carries over to the next
// address. The interrupt is only borrowed and must outlive the call.
MailerReply post_report(const std::string& address, const std::vector<ReportField>& form,
                        TransferInterrupt* interrupt, long connect_timeout_seconds) {
    CFormData data;
    for (const ReportField& f : form) data.AddField(f.name, f.value);  // exact lengths
    CFTPClient client;
    client.connect_timeout = connect_timeout_seconds;
    client.interrupt = interrupt;
    MailerReply reply;
    reply.address = address;
    std::string body;
    reply.result = client.PostForm(address, data, body);
    // The error text is filled only for a failed transfer; a refusal by the mailer leaves it empty
    // and shows in the body instead.
    if (!reply.result.ok()) reply.error = client.GetLastCurlError();
    reply.http_status = client.GetLastResponseCode();
    reply.body = client.GetBody();
    return reply;
}

ReportOutcome send_to_mailers(const MailerAddresses& mailers, const std::vector<ReportField>& form,
                              const std::function<void(int, const std::string&)>& before_attempt,
                              TransferInterrupt* interrupt) {
    ReportOutcome outcome;
    auto stopped = [interrupt] { return interrupt && interrupt->interrupted(); };
    const std::string* addresses[] = {&mailers.primary, &mailers.secondary};
    for (int i = 0; i < 2 && !outcome.sent; ++i) {
        // Checked before each attempt, so an interrupt during the primary's request keeps the
        // secondary from being tried, and one set beforehand leaves the list of attempts empty.
        if (stopped()) break;
        if (before_attempt) before_attempt(i + 1, *addresses[i]);
        outcome.attempts.push_back(post_report(*addresses[i], form, interrupt));
        outcome.sent = outcome.attempts.back().accepted();
    }
    // An interrupt that arrives after a mailer accepted does not count: the outcome is then sent,
    // not cancelled.
    outcome.cancelled = !outcome.sent && stopped();
    return outcome;
}

namespace {

// A reply as one short log line: line ends and other control bytes spelled out (a reply of
// "OK\n" must show why it was refused), cut after a hundred and twenty bytes.
std::string reply_excerpt(const std::string& body) {
    // The limit counts bytes of the reply, not of the excerpt: 120 control bytes spelled out as
    // "\x07" make 480 characters. A reply of exactly 120 bytes gets no dots.
    constexpr std::size_t kMax = 120;
    std::string out;
    for (std::size_t i = 0; i < body.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    if (body.size() > kMax) out += "...";
    return out;
}

}  // namespace

std::vector<std::string> report_log_lines(const ReportOutcome& outcome) {
    std::vector<std::string> lines;
    for (const MailerReply& r : outcome.attempts) {
        const std::string to = redact_logins(r.address);
        const std::string status = std::to_string(r.http_status);
        // The order of the tests matters: accepted first, then a failed transfer with its error
        // number, and what remains is an answered request whose reply was not "OK".
        if (r.accepted())
            lines.push_back("Error report sent to " + to + " (HTTP status " + status + ")\n");
        else if (!r.result.ok())
            lines.push_back("Error report to " + to + " failed: " + r.error + " (" + std::to_string(r.result.number()) +
                            "), HTTP status " + status + "\n");
        else
            lines.push_back("Error report to " + to + " not accepted: HTTP status " + status + ", reply \"" +
                            reply_excerpt(r.body) + "\"\n");
    }
    if (outcome.cancelled) lines.push_back("Error report cancelled\n");
    return lines;
}

// ---- ReportSender ----------------------------------------------------------

namespace {
std::atomic<int> g_running{0};
}  // namespace

std::shared_ptr<ReportSender> ReportSender::start(ReportRequest request, Events events) {
    std::shared_ptr<ReportSender> sender(new ReportSender(std::move(request), std::move(events)));
    // Counted before the thread exists; otherwise wait_all could see zero while a new worker is
    // about to begin. The catch below takes the count back when no thread came to be.
    g_running.fetch_add(1);
    try {
        // The lambda's own shared_ptr keeps the sender, and with it the interrupt, alive until run
        // has returned.
        std::thread([sender] { sender->run(); }).detach();
    } catch (const std::system_error&) {
        g_running.fetch_sub(1);
        return nullptr;
    }
    return sender;
}

void ReportSender::run() {
    std::string log;
    read_log_file(request_.log_path, log);  // an unreadable log is sent as an empty field
    const std::vector<ReportField> form = report_form(request_.contact, request_.message, log, request_.facts);
    const ReportOutcome outcome = send_to_mailers(request_.mailers, form, events_.attempt, &interrupt_);
    // Also reached after a cancel, so a window waiting for the outcome hears of it either way.
    if (events_.finished) events_.finished(outcome);
    // Let go of the callbacks (and what they hold) before the end counts as reached.
    events_ = {};
    // Must stay the last step: once the count is zero, wait_all lets the program go on to shut
    // down what the worker was using.
    g_running.fetch_sub(1);
}

int ReportSender::running() { return g_running.load(); }

// Polls every 10 milliseconds, so it can return slightly after the timeout. With a timeout of zero
// it only tests the count. The steady clock keeps changes of the system time out of the wait.
bool ReportSender::wait_all(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (g_running.load() > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tv
