#pragma once
// The error report: what the error dialog shows and offers, the form sent to the vendor's
// mailer, and the messages and files around it. The posting itself is in report_mailer.h;
// the two windows only show what is decided here.
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// The run's once-flags: the question sentence and the send-log check box each come with the
// first reportable error only.
struct ReportOfferFlags {
    bool report_question_asked = false;
    bool report_offered = false;
};
// The process-wide pair (GUI thread only).
ReportOfferFlags& report_offer_flags();

// What the error dialog shows for one error.
struct ErrorDialogPlan {
    std::string text;           // the message, with the question sentence when it is offered
    bool offer_report = false;  // check box (checked) and "View Log" shown
    bool retry = false;         // "OK" reads "Retry" and "Cancel" is shown
};

// Decides the dialog for an error and updates the once-flags. The offer counts as made only
// when it was shown: an error that may not offer the report leaves it for a later one, so the
// question sentence never comes without the check box that answers it.
ErrorDialogPlan plan_error_dialog(const std::string& text, bool allow_report, bool allow_retry,
                                  ReportOfferFlags& flags = report_offer_flags());

// The dialog's result: true when no retry was offered; with a retry, true when the user chose
// Cancel and false for Retry.
bool error_dialog_result(const ErrorDialogPlan& plan, bool cancel_chosen);
// Whether the report is to be sent once the dialog has closed.
inline bool report_wanted(const ErrorDialogPlan& plan, bool box_checked) {
    return plan.offer_report && box_checked;
}

// The appended question: "Would you like to send a log of this setup procedure\n..." (translated).
std::string report_question();

// Contact details as the user typed them; trim_contact_field takes blanks and control
// characters off both ends (bytes of multi-byte characters stay).
struct ContactDetails {
    std::string name;
    std::string email;
    std::string telephone;
};
std::string trim_contact_field(std::string_view text);
ContactDetails trimmed(const ContactDetails& contact);

// The package facts a report carries, and the secrets of the run that must not leave with it.
struct ReportFacts {
    std::string package_name;
    std::string manufacturer_email;
    std::vector<std::string> secrets;  // the FTP and web passwords of the settings
};

// Password-free text: logins inside addresses and every occurrence of a known secret become
// "****". The log and the error text pass through it before they are sent.
std::string mask_secrets(std::string_view text, const std::vector<std::string>& secrets);

struct ReportField {
    std::string name;
    std::string value;  // any bytes, zero bytes included
};
// The form in the mailer's order: name, email, tel, msg, log, package-name, manufacturer
// ("not set"), manufacturer-email. `log` is the whole log file (empty when unreadable).
std::vector<ReportField> report_form(const ContactDetails& contact, const std::string& message,
                                     const std::string& log, const ReportFacts& facts);

// The whole file's bytes, read in pieces; false (and empty) when it cannot be read.
bool read_log_file(const std::string& path, std::string& out);

// Messages after the posting (translated).
std::string report_sent_message();
// "There was a problem sending the error report to:\n<primary>\n\nThis application will now
// open Explorer ... '<log file name>'\n\nPlease email this file to <support address>"
std::string report_failed_message(const std::string& primary_address, const std::string& log_path,
                                  const std::string& support_address);
// The folder holding the log (what the failure opens), ending in "/".
std::string report_log_folder(const std::string& log_path);

// "View Log": a copy of the log in `temp_folder` (empty: $TMPDIR, else /tmp) under a new
// name ending in ".txt", made readable by the user alone and never through an existing
// file or link. Its path, or empty when the log cannot be read or the copy cannot be made.
// The copy is left for the viewer (it is not deleted).
std::string copy_log_for_viewing(const std::string& log_path, const std::string& temp_folder = {});

}  // namespace tv
