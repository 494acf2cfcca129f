#pragma once
// CErrorDlg: an error the installation could not resolve by itself, with Retry/Cancel when the
// failed step may be tried again and, once per run, the offer to send the log to the package's
// provider. What it offers is decided beforehand (tv::plan_error_dialog).
#include <string>

#include <wx/dialog.h>

#include "engine/report/error_report.h"

class wxButton;
class wxCheckBox;
class wxStaticText;

namespace tv {
class InstallContext;
}

class CErrorDlg : public wxDialog {
 public:
  enum {
    kDialogId = 10075,
    kMessageId = 5105,
    kViewLogId = 10076,
    kOkId = 10077,
    kSendLogId = 10078,
    kCancelId = 10079,
  };

  CErrorDlg(wxWindow* parent, tv::InstallContext& ctx, const tv::ErrorDialogPlan& plan,
            const std::string& caption);

  // How the dialog ended: Cancel (or the close box while a retry is offered) and the check box.
  bool cancel_chosen() const { return cancel_chosen_; }
  bool send_log_checked() const { return send_log_checked_; }

  wxStaticText* message() const { return message_; }
  wxCheckBox* send_log() const { return send_log_; }
  wxButton* view_log_button() const { return view_log_; }
  wxButton* ok_button() const { return ok_; }
  wxButton* cancel_button() const { return cancel_; }

 private:
  void finish(bool cancel);

  tv::InstallContext& ctx_;
  bool retry_ = false;
  bool cancel_chosen_ = false;
  bool send_log_checked_ = false;
  wxStaticText* message_ = nullptr;
  wxCheckBox* send_log_ = nullptr;
  wxButton* view_log_ = nullptr;
  wxButton* ok_ = nullptr;
  wxButton* cancel_ = nullptr;
};
