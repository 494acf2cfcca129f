#include "ui/dialogs/error_dlg.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "engine/run/install_context.h"
#include "platform/translate.h"
#include "ui/dialogs/error_report_ui.h"
#include "ui/common/ui_text.h"
#include "ui/common/window_icon.h"

using tv::tr;

CErrorDlg::CErrorDlg(wxWindow* parent, tv::InstallContext& ctx, const tv::ErrorDialogPlan& plan,
                     const std::string& caption)
    : wxDialog(parent, kDialogId, ui_text(caption), wxDefaultPosition, wxSize(400, 100),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      ctx_(ctx),
      retry_(plan.retry) {
  SetName("error");
  SetIcon(driver_icon());

  message_ = new wxStaticText(this, kMessageId, ui_text(tr("Error Text")));
  message_->SetName("message");
  send_log_ = new wxCheckBox(this, kSendLogId,
                             ui_text(tr("Send log of error (no sensitive information transferred)")));
  send_log_->SetName("send log");
  view_log_ = new wxButton(this, kViewLogId, ui_text(tr("View Log")));
  view_log_->SetName("view log");
  ok_ = new wxButton(this, kOkId, ui_text(tr("OK")));
  ok_->SetName("ok");
  cancel_ = new wxButton(this, kCancelId, ui_text(tr("Cancel")));
  cancel_->SetName("cancel");

  // The message keeps its own line breaks; a long line from a server wraps at the width.
  message_->SetLabelText(ui_text(plan.text));
  message_->Wrap(FromDIP(460));
  // A server's reply can be long: beyond half the screen's height the message scrolls, so that
  // the buttons stay on the screen. The scrolling area then takes the keyboard (arrow keys).
  wxWindow* message_area = message_;
  const wxSize text_size = message_->GetBestSize();
  const int max_height = std::max(FromDIP(200), wxDisplay(parent).GetClientArea().height / 2);
  if (text_size.y > max_height) {
    auto* scroller = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    scroller->SetName("message area");
    message_->Reparent(scroller);
    auto* inside = new wxBoxSizer(wxVERTICAL);
    inside->Add(message_, 0);
    scroller->SetSizer(inside);
    scroller->SetScrollRate(0, FromDIP(10));
    scroller->SetMinSize(wxSize(text_size.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), max_height));
    scroller->MoveBeforeInTabOrder(send_log_);
    message_area = scroller;
  }

  send_log_->SetValue(plan.offer_report);
  if (!plan.offer_report) {
    send_log_->Hide();
    view_log_->Hide();
  }
  if (plan.retry) {
    ok_->SetLabel("Retry");
    ok_->SetName("retry");
  } else {
    cancel_->Hide();
  }
  ok_->SetDefault();
  ok_->SetFocus();

  // The error sign says at a glance what kind of message this is.
  auto* sign = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_ERROR, wxART_MESSAGE_BOX));
  sign->SetName("error sign");

  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(sign, 0, wxRIGHT, FromDIP(12));
  auto* texts = new wxBoxSizer(wxVERTICAL);
  // The message ends in a line break, which already parts it from the check box.
  texts->Add(message_area, 0, wxEXPAND);
  texts->Add(send_log_, 0);
  top->Add(texts, 1);
  column->Add(top, 0, wxEXPAND | wxALL, FromDIP(12));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(view_log_, 0, wxRIGHT, FromDIP(12));
  buttons->AddStretchSpacer();
  buttons->Add(ok_, 0);
  buttons->Add(cancel_, 0, wxLEFT, FromDIP(6));
  column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
  SetSizer(column);
  SetMinSize(wxSize(400, 100));
  Fit();
  CentreOnParent();

  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(false); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(true); });
  view_log_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { view_log(ctx_); });
  // Escape and the close box give up the step when it could be retried, and are OK otherwise.
  SetEscapeId(plan.retry ? kCancelId : kOkId);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(retry_); });
}

void CErrorDlg::finish(bool cancel) {
  cancel_chosen_ = cancel;
  send_log_checked_ = send_log_->IsShown() && send_log_->GetValue();
  EndModal(cancel ? wxID_CANCEL : wxID_OK);
}
