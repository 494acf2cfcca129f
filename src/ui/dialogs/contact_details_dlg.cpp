/*
 * Collects optional contact details and sends the error report while the dialog stays responsive.
 * on_send() builds the request and starts a sender, whose callbacks post to the GUI thread through
 * gui_ and reach on_attempt() and on_finished(). A set sender_ means a report is under way.
 * Finishing and cancelling both pass through stop_listening(), which cuts the link and drops the
 * sender before the modal loop ends.
 */
#include "ui/dialogs/contact_details_dlg.h"

#include <wx/activityindicator.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "engine/report/report_request.h"
#include "platform/translate.h"
#include "ui/common/ui_text.h"
#include "ui/common/window_icon.h"

using tv::tr;

CContactDetailsDlg::CContactDetailsDlg(wxWindow* parent, tv::InstallContext& ctx,
                                       const std::string& message, const tv::MailerAddresses& mailers)
    : wxDialog(parent, kDialogId, ui_text(tr("Setup")), wxDefaultPosition, wxSize(400, 230),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      ctx_(ctx),
      message_(message),
      mailers_(mailers) {
  SetName("contact details");
  SetIcon(driver_icon());

  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, ui_text(tr("Contact Details")));
  wxStaticBox* frame = box->GetStaticBox();
  auto* grid = new wxFlexGridSizer(2, FromDIP(6), FromDIP(8));
  grid->AddGrowableCol(1);
  // Each label right before its field, so that it names the field for assistive tools.
  auto field = [&](int id, const char* label, const char* name) {
    grid->Add(new wxStaticText(frame, wxID_STATIC, ui_text(tr(label))), 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxTextCtrl(frame, id, wxEmptyString, wxDefaultPosition, FromDIP(wxSize(250, -1)));
    text->SetName(name);
    grid->Add(text, 1, wxEXPAND);
    return text;
  };
  name_ = field(kNameId, "Name:", "name");
  email_ = field(kEmailId, "Email:", "email");
  telephone_ = field(kTelephoneId, "Telephone:", "telephone");
  box->Add(grid, 0, wxEXPAND | wxALL, FromDIP(8));

  auto* note = new wxStaticText(this, wxID_STATIC,
                                ui_text(tr("Please enter any contact details we can use \nto reach you with "
                                           "regard to this installation. \nInformation will not be used for "
                                           "any\nother purpose without your consent.")));
  // Shown while the report is on its way; its room is kept so that the dialog never jumps.
  status_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
  status_->SetName("status");
  spinner_ = new wxActivityIndicator(this, wxID_ANY);
  spinner_->SetName("sending");
  spinner_->Hide();
  send_ = new wxButton(this, kSendId, ui_text(tr("Send")));
  send_->SetName("send");
  cancel_ = new wxButton(this, kCancelId, ui_text(tr("Cancel")));
  cancel_->SetName("cancel");
  send_->SetDefault();
  name_->SetFocus();

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(box, 0, wxEXPAND | wxALL, FromDIP(12));
  column->Add(note, 0, wxLEFT | wxRIGHT, FromDIP(12));
  auto* progress = new wxBoxSizer(wxHORIZONTAL);
  progress->Add(spinner_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN, FromDIP(6));
  progress->Add(status_, 1, wxALIGN_CENTER_VERTICAL);
  column->Add(progress, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(12));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(send_);
  buttons->Add(cancel_, 0, wxLEFT, FromDIP(6));
  column->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(12));
  SetSizer(column);
  // Room for the longest progress line, whatever the language makes of it.
  status_->SetLabelText(ui_text(tr("Sending the report (second attempt)...")));
  // The measured size becomes the minimum, so clearing the text afterwards does not shrink the
  // line and Fit() counts it in full.
  status_->SetMinSize(status_->GetBestSize());
  status_->SetLabelText(wxEmptyString);
  SetMinSize(wxSize(400, 230));
  Fit();
  CentreOnParent();

  send_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_send(); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel(); });
  // Escape acts as a click on Cancel, so it takes the same path through on_cancel() as the button
  // and the close box.
  SetEscapeId(kCancelId);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_cancel(); });
}

CContactDetailsDlg::~CContactDetailsDlg() {
  // A report still on its way is given up: nobody waits for its answer any more.
  if (sender_) sender_->cancel();
}

void CContactDetailsDlg::on_send() {
  // One report at a time: a second Send while a sender exists does nothing.
  if (sender_) return;
  const tv::ContactDetails contact{core_text(name_->GetValue()), core_text(email_->GetValue()),
                                   core_text(telephone_->GetValue())};
  tv::ReportRequest request = tv::report_request(ctx_, contact, message_, mailers_);
  // What was sent is what the fields show.
  name_->ChangeValue(ui_text(request.contact.name));
  email_->ChangeValue(ui_text(request.contact.email));
  telephone_->ChangeValue(ui_text(request.contact.telephone));

  // The callbacks hold their own copy of the handle, so they need not touch the dialog to post.
  // They use `this` only inside the posted call, which no longer runs once gui_ is cut.
  const GuiLink::Handle to_gui = gui_.handle();
  tv::ReportSender::Events events;
  // The program waits for senders before it ends (ReportSender::wait_all), so the application
  // object is still there when they report.
  events.attempt = [this, to_gui](int attempt, const std::string&) {
    to_gui.post([this, attempt] { on_attempt(attempt); });
  };
  events.finished = [this, to_gui](const tv::ReportOutcome& outcome) {
    // The outcome is captured by copy, because the reference need not outlive the callback while
    // the posted call runs later.
    to_gui.post([this, outcome] { on_finished(outcome); });
  };
  sender_ = tv::ReportSender::start(std::move(request), std::move(events));
  if (!sender_) {
    gui_.cut();
    ctx_.log().write("Error report: the sending thread could not be started\n");
    // No callback will come, so the dialog finishes itself with a default outcome. It still ends
    // with wxID_OK, so the caller has to read outcome() to learn how the sending went.
    on_finished(tv::ReportOutcome{});
    return;
  }
  // The casts give the braced list a single element type. Cancel is left out because it must still
  // work during the sending, and it takes the focus that the disabled Send button can no longer
  // hold.
  for (wxWindow* w : {static_cast<wxWindow*>(name_), static_cast<wxWindow*>(email_),
                      static_cast<wxWindow*>(telephone_), static_cast<wxWindow*>(send_)})
    w->Disable();
  cancel_->SetFocus();
  SetCursor(wxCursor(wxCURSOR_ARROWWAIT));
  spinner_->Show();
  spinner_->Start();
  show_status(tr("Sending the report..."));
}

void CContactDetailsDlg::on_attempt(int attempt) {
  // Attempt 1 keeps the text on_send() has set; attempt 2 switches to the second line.
  if (attempt > 1) show_status(tr("Sending the report (second attempt)..."));
}

void CContactDetailsDlg::on_finished(const tv::ReportOutcome& outcome) {
  // Listening stops before the modal loop ends, so no further report can reach a dialog that is
  // closing.
  stop_listening();
  for (const std::string& line : tv::report_log_lines(outcome)) ctx_.log().write(line);
  outcome_ = outcome;
  EndModal(wxID_OK);
}

void CContactDetailsDlg::on_cancel() {
  if (sender_) {
    // The sender must be told to cancel before stop_listening() drops the pointer to it. Without a
    // sender there is nothing to cancel or log, and outcome_ stays empty either way.
    sender_->cancel();
    ctx_.log().write("Error report cancelled by the user\n");
  }
  stop_listening();
  EndModal(wxID_CANCEL);
}

// Also runs when nothing was ever sent, where stopping the idle spinner and resetting an empty
// pointer change nothing. Afterwards sender_ is null, so the destructor has no report left to
// cancel.
void CContactDetailsDlg::stop_listening() {
  gui_.cut();
  sender_.reset();
  spinner_->Stop();
  spinner_->Hide();
  SetCursor(wxNullCursor);
}

void CContactDetailsDlg::show_status(const std::string& text) {
  // SetLabelText shows an "&" in a translation as a character, not as a mnemonic.
  status_->SetLabelText(ui_text(text));
}
