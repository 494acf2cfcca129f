#pragma once
// The error report as the wizard's pages use it. An installation chain's error_dialog callback
// is one line:
//   cb.error_dialog = [this](const std::string& text, bool offer_report, bool is_question) {
//     return show_error_dialog(this, ctx, text, offer_report, is_question);
//   };
#include <string>

#include "engine/report/report_mailer.h"

class wxWindow;

namespace tv {
class InstallContext;
}

// Shows CErrorDlg for an error and, when the user leaves the send-log box checked, the report.
// Returns true when no retry was offered; with a retry, true when the user chose Cancel and
// false for Retry (the caller hands that answer to the task that asked).
bool show_error_dialog(wxWindow* parent, tv::InstallContext& ctx, const std::string& text,
                       bool allow_report, bool allow_retry,
                       const tv::MailerAddresses& mailers = tv::configured_mailers());

// The contact details and the posting; then "sent" or, when both mailers refused, the failure
// message and the log's folder opened for the user. True when a mailer accepted the report.
// Nothing is sent and nothing shown when the user cancels the contact details.
bool send_report(wxWindow* parent, tv::InstallContext& ctx, const std::string& message,
                 const tv::MailerAddresses& mailers = tv::configured_mailers());

// "View Log": a copy of the log opened in the user's text viewer; nothing when the log cannot
// be read or copied.
void view_log(tv::InstallContext& ctx);
