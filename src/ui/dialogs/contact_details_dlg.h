#pragma once
// CContactDetailsDlg: optional contact details for the error report, and the sending. "Send"
// posts the report on a thread of its own; the dialog shows how far it got and closes when a
// mailer accepted it or both refused. Cancel gives up, also while the report is on its way.
#include <memory>
#include <optional>
#include <string>

#include <wx/dialog.h>

#include "ui/common/gui_link.h"
#include "engine/report/report_mailer.h"

class wxActivityIndicator;
class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace tv {
class InstallContext;
}

class CContactDetailsDlg : public wxDialog {
 public:
  enum {
    kDialogId = 10052,
    kNameId = 10000,
    kEmailId = 10001,
    kTelephoneId = 10002,
    kSendId = 10053,
    kCancelId = 10054,
  };

  // `message`: the error text that led to the report.
  CContactDetailsDlg(wxWindow* parent, tv::InstallContext& ctx, const std::string& message,
                     const tv::MailerAddresses& mailers);
  ~CContactDetailsDlg() override;

  // Once the dialog ended with wxID_OK: what the mailers said.
  const std::optional<tv::ReportOutcome>& outcome() const { return outcome_; }
  bool sending() const { return bool(sender_); }

  wxTextCtrl* name() const { return name_; }
  wxTextCtrl* email() const { return email_; }
  wxTextCtrl* telephone() const { return telephone_; }
  wxStaticText* status() const { return status_; }
  wxActivityIndicator* spinner() const { return spinner_; }
  wxButton* send_button() const { return send_; }
  wxButton* cancel_button() const { return cancel_; }

 private:
  void on_send();
  void on_cancel();
  void on_attempt(int attempt);
  void on_finished(const tv::ReportOutcome& outcome);
  void show_status(const std::string& text);
  void stop_listening();

  tv::InstallContext& ctx_;
  std::string message_;
  tv::MailerAddresses mailers_;
  // The sender's reports; cut when the dialog stops listening (cancelled or destroyed), so a
  // late result touches nothing.
  GuiLink gui_;
  std::shared_ptr<tv::ReportSender> sender_;
  std::optional<tv::ReportOutcome> outcome_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* email_ = nullptr;
  wxTextCtrl* telephone_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxActivityIndicator* spinner_ = nullptr;
  wxButton* send_ = nullptr;
  wxButton* cancel_ = nullptr;
};
