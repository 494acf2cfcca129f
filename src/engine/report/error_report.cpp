/*
 * Decides what an error dialog shows, builds the form a report posts and handles the log file
 * around it. plan_error_dialog uses up the once-flags and returns a plan, which
 * error_dialog_result later reads together with the user's choice. For the form, read_log_file
 * supplies the log's bytes and report_form puts message and log through mask_secrets. Apart from
 * the flags held by report_offer_flags, nothing here keeps state between calls.
 */
#include "engine/report/error_report.h"
#include "platform/files.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/file_io.h"
#include "platform/translate.h"
#include "transfer/encoders.h"

namespace tv {

// The pair is created on the first call and lasts for the process, so an offer made for one error
// is remembered at the next.
ReportOfferFlags& report_offer_flags() {
    static ReportOfferFlags flags;
    return flags;
}

std::string report_question() {
    return tr("Would you like to send a log of this setup procedure\nto the provider of this "
              "installer in order to report this event?");
}

ErrorDialogPlan plan_error_dialog(const std::string& text, bool allow_report, bool allow_retry,
                                  ReportOfferFlags& flags) {
    ErrorDialogPlan plan;
    // Must be read before report_offered is set below, or even the first reportable error would
    // lose its check box.
    plan.offer_report = allow_report && !flags.report_offered;
    plan.retry = allow_retry;
    plan.text = text;
    // With fresh flags and allow_report, "Disk full" becomes "Disk full", a blank line, the
    // question and a line end. The next reportable error gets only "Disk full" and the line end.
    // With allow_report false both flags stay as they were.
    if (allow_report && !flags.report_question_asked && plan.offer_report) {
        plan.text += "\n\n" + report_question();
        flags.report_question_asked = true;
    }
    plan.text += "\n";
    if (plan.offer_report) flags.report_offered = true;
    return plan;
}

bool error_dialog_result(const ErrorDialogPlan& plan, bool cancel_chosen) {
    return plan.retry ? cancel_chosen : true;
}

std::string trim_contact_field(std::string_view text) {
    auto blank = [](char c) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, hence below
        // 0x20, and the ends of UTF-8 names would be trimmed away.
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7f;
    };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    // A field of nothing but blanks leaves begin equal to end and gives an empty string.
    return std::string(text.substr(begin, end - begin));
}

ContactDetails trimmed(const ContactDetails& contact) {
    return {trim_contact_field(contact.name), trim_contact_field(contact.email),
            trim_contact_field(contact.telephone)};
}

std::string mask_secrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out = redact_logins(text);
    // The longer first: a secret inside another must not leave the rest of that one behind.
    std::vector<std::string> ordered = secrets;
    // With "pass" and "pass123", masking the shorter first would turn "pass123" into "****123";
    // longest first leaves just "****".
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : ordered) {
        if (secret.empty()) continue;
        std::string masked;
        std::size_t from = 0;
        // The search resumes behind each hit and the result is built in a second string, so the
        // asterisks just written are not searched again for the same secret.
        for (std::size_t at; (at = out.find(secret, from)) != std::string::npos; from = at + secret.size()) {
            masked.append(out, from, at - from);
            masked += "****";
        }
        // Since the secret is not empty, a hit moves `from` above zero even when it lies at the
        // very start; zero means no hit, and the text stays as it is.
        if (from == 0) continue;
        masked.append(out, from, std::string::npos);
        out = std::move(masked);
    }
    return out;
}

std::vector<ReportField> report_form(const ContactDetails& contact, const std::string& message,
                                     const std::string& log, const ReportFacts& facts) {
    // The contact fields go in as given; only message and log are masked here, so trimming has to
    // happen before the call.
    return {
        {"name", contact.name},
        {"email", contact.email},
        {"tel", contact.telephone},
        {"msg", mask_secrets(message, facts.secrets)},
        {"log", mask_secrets(log, facts.secrets)},
        {"package-name", facts.package_name},
        {"manufacturer", "not set"},
        {"manufacturer-email", facts.manufacturer_email},
    };
}

bool read_log_file(const std::string& path, std::string& out) {
    out.clear();
    std::FILE* f = path.empty() ? nullptr : open_stream(path, "rb");
    if (!f) return false;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart, and
    // after an error the part already read is dropped.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

std::string report_sent_message() { return tr("The report was sent successfully."); }

namespace {

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string report_failed_message(const std::string& primary_address, const std::string& log_path,
                                  const std::string& support_address) {
    // Logins are taken out of the address because this text is shown to the user.
    return tr_fill("There was a problem sending the error report to:\n%s", redact_logins(primary_address)) +
           "\n\n" +
           tr_fill("This application will now open Explorer to show the folder\ncontaining the log file "
                   "'%s'\n\n",
                   file_name_of(log_path)) +
           tr_fill("Please email this file to %s", support_address);
}

std::string report_log_folder(const std::string& log_path) {
    const std::size_t slash = log_path.find_last_of("/\\");
    // The separator is kept: "logs/a.txt" gives "logs/", and a bare "a.txt" gives "./".
    return slash == std::string::npos ? std::string("./") : log_path.substr(0, slash + 1);
}

std::string copy_log_for_viewing(const std::string& log_path, const std::string& temp_folder) {
    std::FILE* in = log_path.empty() ? nullptr : open_stream(log_path, "rb");
    if (!in) return {};
    // The parameter hides the function of the same name, hence the tv:: in front.
    const std::string folder = temp_folder.empty() ? tv::temp_folder() : temp_folder;
    // A name nobody can have prepared: made and opened in one step, new, for this user only.
    std::string name;
    const int fd = make_unique_file(folder, "", ".txt", name);
    if (fd < 0) {
        std::fclose(in);
        return {};
    }
    bool ok = true;
    char buf[1024];
    std::size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = write_all(fd, buf, n);
    // The error state has to be read before fclose, which ends the stream's life.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // A failed close counts as a failed copy, because some write errors are reported only then.
    if (!close_file(fd)) ok = false;
    if (!ok) {
        remove_file(name);
        return {};
    }
    return name;
}

}  // namespace tv
