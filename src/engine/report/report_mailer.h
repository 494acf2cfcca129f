#pragma once
// Posting the error report to the vendor's mailer: one POST per address, the primary first and
// the secondary when the primary does not accept it. A mailer accepts with a reply of exactly
// "OK"; anything else, or no answer, is a refusal. ReportSender does it on a thread of its own
// so that a window can wait for it without blocking.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/report/error_report.h"
#include "transfer/transfer_interrupt.h"
#include "transfer/transfer_result.h"

namespace tv {

struct MailerAddresses {
    std::string primary;
    std::string secondary;
};
// The product's mailers (settings "mailer-url-primary" and "mailer-url-secondary").
MailerAddresses configured_mailers();

struct MailerReply {
    std::string address;
    TransferResult result;  // ok when the request went through
    std::string error;      // the transfer library's text for a failed request
    long http_status = 0;   // recorded, not judged
    std::string body;
    bool accepted() const { return result.ok() && body == "OK"; }
};

// One multipart POST of `form` to `address`: a connection must come within 20 seconds; the
// request itself has no time limit (a long log takes what it takes). `interrupt`, when given,
// cuts it off at once from another thread.
MailerReply post_report(const std::string& address, const std::vector<ReportField>& form,
                        TransferInterrupt* interrupt = nullptr, long connect_timeout_seconds = 20);

struct ReportOutcome {
    bool sent = false;
    bool cancelled = false;             // stopped before a mailer accepted it
    std::vector<MailerReply> attempts;  // in order; the primary's first
};

// The primary, then the secondary when the primary did not accept. `before_attempt` hears the
// number (1 or 2) and the address of each attempt as it starts. Once `interrupt` is set, the
// request under way ends and no further one starts.
ReportOutcome send_to_mailers(const MailerAddresses& mailers, const std::vector<ReportField>& form,
                              const std::function<void(int attempt, const std::string& address)>& before_attempt = {},
                              TransferInterrupt* interrupt = nullptr);

// The log lines that record an outcome (addresses without logins; each ends in "\n").
std::vector<std::string> report_log_lines(const ReportOutcome& outcome);

// What a report needs, all by value: the worker reads the log file itself.
struct ReportRequest {
    MailerAddresses mailers;
    ContactDetails contact;
    std::string message;
    std::string log_path;
    ReportFacts facts;
};

// One report on a thread of its own. Both callbacks run on that thread; `finished` is its last
// call and comes exactly once, also after cancel(). The thread keeps what it needs alive by
// itself, so the caller may let go of the sender at any time.
class ReportSender {
public:
    struct Events {
        std::function<void(int attempt, const std::string& address)> attempt;
        std::function<void(const ReportOutcome& outcome)> finished;
    };

    // Starts the thread; nullptr when it cannot be created (nothing is called then).
    static std::shared_ptr<ReportSender> start(ReportRequest request, Events events);

    // Returns at once: the request under way is cut off and no further attempt starts.
    void cancel() { interrupt_.interrupt(); }
    bool cancel_requested() const { return interrupt_.interrupted(); }

    // Waits, up to `timeout`, until no sender's thread runs any more (the end of the program,
    // before the transfer library is shut down); whether none runs.
    static bool wait_all(std::chrono::milliseconds timeout);
    static int running();

private:
    ReportSender(ReportRequest request, Events events)
        : request_(std::move(request)), events_(std::move(events)) {}
    void run();

    ReportRequest request_;
    Events events_;
    TransferInterrupt interrupt_;
};

}  // namespace tv
