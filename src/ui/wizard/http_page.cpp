/*
 * Builds the web address page and runs its web server test without blocking the wizard. When the
 * page is left, leaving() puts the address and the check box to core_, and a decision other than
 * allow vetoes the page change. start_test() locks the controls and starts a background task,
 * whose reports reach on_report(), go into core_.test() and come out as decisions for handle(). A
 * pass moves on through simulate_next(); a failure or a cancelled login ends in shown(), which
 * sets the controls up afresh. test_ ties this together: it holds the number of the awaited task,
 * and 0 when none is awaited.
 */
#include "ui/wizard/http_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "engine/pages/queued_events.h"
#include "platform/translate.h"
#include "ui/dialogs/http_auth_dlg.h"
#include "ui/common/header_strip.h"
#include "ui/wizard/page_controls.h"
#include "ui/common/ui_text.h"

#include "ui/common/pictures/globe.xpm"

using tv::tr;
using Leave = tv::HttpSettings::Leave;
using Do = tv::WebTest::Do;

namespace {
// kLoginId goes to the login dialog that ask_login() opens; the other ids belong to the panel and
// its controls.
enum { kPanelId = 10045, kAddressId = 10000, kNoServerId = 10013, kLoginId = 10022 };
}

// No fixed size: the panel's minimum is what its controls need.
Wizard_Panel_HTTP::Wizard_Panel_HTTP(wxWindow* page, const tv::PackageInfo& package)
    : wxPanel(page, kPanelId, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxNO_BORDER) {
  SetName("Wizard_Panel_HTTP");
  auto* column = new wxBoxSizer(wxVERTICAL);
  header = new Wizard_Intro_Panel(this, package);
  column->Add(header, 0, wxEXPAND);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* globe = new wxStaticBitmap(
      this, wxID_STATIC, wxBitmapBundle::FromBitmaps(wxBitmap(globe_xpm), wxBitmap(globe_2x_xpm)));
  globe->SetName("globe");
  top->Add(globe, 0, wxALIGN_TOP | wxRIGHT, FromDIP(10));
  auto* texts = new wxBoxSizer(wxVERTICAL);
  auto* heading = new wxStaticText(this, wxID_STATIC,
                                   plain_label(tr("This installer needs a web server for some tasks")));
  heading->SetFont(heading->GetFont().Bold());
  texts->Add(heading, 0, wxBOTTOM, FromDIP(8));
  guidance = new wxStaticText(this, wxID_STATIC, plain_label(tr("Instructions")));
  guidance->SetName("instructions");
  texts->Add(guidance, 0, wxEXPAND);
  top->Add(texts, 1, wxEXPAND);
  column->Add(top, 0, wxEXPAND | wxALL, FromDIP(10));

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* label = new wxStaticText(this, wxID_STATIC, plain_label(tr("Install location URL:")));
  row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
  address = new wxTextCtrl(this, kAddressId, wxEmptyString);
  // GetLabelText() leaves out mnemonic markers, so the name is the translated label as read on
  // screen and changes with the language.
  address->SetName(label->GetLabelText());
  row->Add(address, 1, wxALIGN_CENTER_VERTICAL);
  column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));
  no_server_yet = new wxCheckBox(this, kNoServerId, plain_label(tr("My web server is not running yet")));
  no_server_yet->SetName(no_server_yet->GetLabelText());
  column->Add(no_server_yet, 0, wxALL, FromDIP(10));

  column->AddStretchSpacer(1);
  // This text gives the label a first size; shown() empties it before the page is used.
  status = new wxStaticText(this, wxID_STATIC, plain_label(tr("Action being carried out by page")));
  status->SetName("status");
  column->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
  SetSizer(column);
}

void Wizard_Panel_HTTP::set_status(const std::string& text) {
  status->SetLabel(plain_label(text));
  Layout();
}

WizardPage_HTTP::WizardPage_HTTP(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::http),
      core_(wizard->context()),
      panel_(new Wizard_Panel_HTTP(this, wizard->package())),
      events_(wizard->context(), [this](const tv::ChainEvent& e) { on_report(e); }),
      busy_(wizard, this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel_, 1, wxEXPAND);
  SetSizer(sizer);
  enter_goes_next();

  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { shown(); });
  // After the wizard has given the page its focus.
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent&) { focus_first_field(); });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &WizardPage_HTTP::leaving, this);
  // wx sends this event for a click but not for a SetValue() from code, so shown() applies the
  // same rule itself.
  panel_->no_server_yet->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
    panel_->address->Enable(!e.IsChecked());
  });
}

void WizardPage_HTTP::shown() {
  // Forgets a test still under way, so its late reports no longer match in on_report().
  test_ = 0;
  const auto& loaded = wizard_->frame().loaded_settings;
  const tv::HttpSettings::View v = core_.shown(loaded ? &*loaded : nullptr);
  panel_->guidance->SetLabel(plain_label(v.guidance));
  // Editable and enabled are separate states here: core_ decides the first, the check box the
  // second. With the box ticked, an editable address is still greyed out. A read-only address also
  // locks the box, so the choice cannot change either.
  set_field_editable(panel_->address, !v.address_read_only);
  panel_->address->Enable(!panel_->no_server_yet->GetValue());
  panel_->no_server_yet->Enable(!v.address_read_only);
  busy_.release();
  panel_->set_status({});
  wizard_->context().tasks().set_listener(&events_.listener());
  panel_->address->ChangeValue(ui_text(v.address));
  wizard_->next_button()->Enable();
  wizard_->back_button()->Enable();
  wizard_->cancel_button()->Enable();
  // Comes after the plain Enable() calls, which would otherwise overwrite what it does to the Back
  // button.
  wizard_->refresh_back();
  panel_->header->set_texts(v.title, v.subtitle);
  panel_->Layout();
}

// Both tests are needed, since a ticked box disables the address while a fixed address merely
// stops being editable. In the fixed case the box is disabled too, so the focus falls through to
// Next.
void WizardPage_HTTP::focus_first_field() {
  wxTextCtrl* address = panel_->address;
  if (address->IsEnabled() && address->IsEditable()) {
    address->SetFocus();
    address->SetInsertionPointEnd();
  } else if (panel_->no_server_yet->IsEnabled()) {
    panel_->no_server_yet->SetFocus();
  } else {
    wizard_->next_button()->SetFocus();
  }
}

void WizardPage_HTTP::leaving(wxWizardEvent& event) {
  if (event.GetPage() != this) return;
  tv::HttpSettings::Decision d = core_.leave(core_text(panel_->address->GetValue()),
                                             panel_->no_server_yet->GetValue(), event.GetDirection());
  // The answer yields a second decision that replaces the first, so the switch below acts on the
  // outcome of the question.
  if (d.what == Leave::ask_no_server)
    d = core_.no_server_answered(wizard_->ask(d.text, wxOK | wxCANCEL | wxICON_INFORMATION) == wxID_OK);
  switch (d.what) {
    case Leave::allow: return;
    case Leave::refuse: wizard_->ask(d.text, wxOK | wxICON_EXCLAMATION); break;
    case Leave::start_test: start_test(); break;
    case Leave::ask_no_server:
    case Leave::stay: break;
  }
  // Reached for all decisions but allow. After start_test() the test is still running, so the page
  // has to stay until its result arrives.
  event.Veto();
}

void WizardPage_HTTP::start_test() {
  set_field_editable(panel_->address, false);
  panel_->no_server_yet->Disable();
  busy_.hold();
  wizard_->next_button()->Disable();
  wizard_->back_button()->Disable();
  wizard_->cancel_button()->Disable();
  tv::InstallContext& ctx = wizard_->context();
  ctx.tasks().set_listener(&events_.listener());
  test_ = ctx.tasks().start_check(tv::EngineTask::check_web_server, events_.listener());
  // Task number 0 means nothing was started and no report will come, so the failure is handled at
  // once and the controls are unlocked again.
  if (test_ == 0) handle({Do::failed, tr("Unable to start the web server test.")});
}

// With test_ at 7, a report of task 6 changes nothing on the page, and once a verdict has set
// test_ to 0 neither does a later one of task 7. report_handled is called for ignored reports too,
// and only after a dialog opened by handle() has closed.
void WizardPage_HTTP::on_report(const tv::ChainEvent& e) {
  if (test_ != 0 && e.task == test_)
    handle(e.is<tv::EndedReport>() ? core_.test().on_task_ended() : tv::feed(core_.test(), e));
  if (report_handled) report_handled(e);
}

void WizardPage_HTTP::handle(const tv::WebTest::Decision& d) {
  switch (d.what) {
    case Do::nothing: return;
    case Do::show_status: panel_->set_status(d.text); return;
    case Do::passed:
      test_ = 0;
      busy_.release();
      wizard_->next_button()->Enable();
      wizard_->back_button()->Enable();
      wizard_->cancel_button()->Enable();
      if (wizard_->GetCurrentPage() == this) wizard_->simulate_next();
      return;
    case Do::ask_login: ask_login(); return;
    // test_ is cleared before the message because a modal box keeps processing events, and further
    // reports could arrive under it. The controls stay locked until the message is dismissed and
    // shown() runs.
    case Do::failed:
      test_ = 0;
      busy_.release();
      wizard_->ask(d.text, wxOK | wxICON_EXCLAMATION);
      shown();
      focus_first_field();
      return;
    case Do::restart: return;  // the answer to the login question, handled there
  }
}

void WizardPage_HTTP::ask_login() {
  // The old test is dropped and the busy cursor released before the dialog opens. A restart goes
  // through start_test(), which takes the cursor again and stores a new task number.
  test_ = 0;
  busy_.release();
  tv::InstallContext& ctx = wizard_->context();
  CHTTPAuthDlg dialog(this, ctx, ctx.package(), CHTTPAuthDlg::web_site, kLoginId);
  if (dialog.ShowModal() != wxID_OK) {
    shown();
    focus_first_field();
    return;
  }
  if (core_.test().login_given(dialog.user_name(), dialog.password()).what == Do::restart)
    start_test();
}


