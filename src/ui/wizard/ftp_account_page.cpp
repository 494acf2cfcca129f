/*
 * Collects the server login and the target folder, and lets the wizard move on after a background
 * check of the account has passed. The panel holds the controls and converts them to and from
 * tv::FtpAccountFields; the page hands these to the engine's core object, which decides what each
 * step means. Next usually starts a check and is vetoed; reports then run through act_on() and
 * handle() until go_on() presses Next again. The page is either editable (normal_state) or locked
 * (busy_state), and the ids check_ and removal_ tell which task is awaited, with 0 for none.
 */
#include "ui/wizard/ftp_account_page.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"
#include "engine/pages/queued_events.h"
#include "platform/translate.h"
#include "state/install_settings.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/ssh_login_key.h"
#include "ui/dialogs/ftp_browser_dlg.h"
#include "ui/common/header_strip.h"
#include "ui/common/host_key_question.h"
#include "ui/dialogs/package_folder_dialog.h"
#include "ui/common/ui_text.h"

using tv::tr;
using Leave = tv::FtpAccount::Leave;
using Do = tv::AccountCheck::Do;

namespace {

enum {
  kPanelId = 10034,
  kHostId = 10000,
  kChangeId = 10001,
  kUserId = 10002,
  kPasswordId = 10003,
  kFolderId = 10004,
  kPortId = 10005,
  kBrowseId = 10083,
  kSecurityId = 10006,
  kProtocolId = 10007,
  kKeyFileId = 10008,
  kKeyChooseId = 10009,
  kGuardId = 1,
};

#if wxUSE_FILEDLG
constexpr bool kKeyFileDialog = true;
#else
constexpr bool kKeyFileDialog = false;  // a toolkit built without it: the path is typed
#endif

// A label, then its field (screen readers pair them in this order); the field is named after
// the label.
wxTextCtrl* add_field(wxWindow* parent, wxFlexGridSizer* grid, const std::string& label,
                      wxWindowID id, long style = 0, wxStaticText** label_out = nullptr) {
  auto* text = new wxStaticText(parent, wxID_STATIC, plain_label(label));
  // For callers that change the label later, as show_protocol() does when the protocol changes.
  if (label_out) *label_out = text;
  grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
  auto* field = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition,
                               parent->FromDIP(wxSize(120, -1)), style);
  field->SetName(text->GetLabelText());
  grid->Add(field, 1, wxEXPAND);
  return field;
}

}  // namespace

// No fixed size: the panel's minimum is what its controls need.
Wizard_Panel_FTP_Account::Wizard_Panel_FTP_Account(wxWindow* page, const tv::PackageInfo& package)
    : wxPanel(page, kPanelId, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxNO_BORDER) {
  SetName("Wizard_Panel_FTP_Account");
  auto* column = new wxBoxSizer(wxVERTICAL);
  header = new Wizard_Intro_Panel(this, package);
  header->set_texts(tr("Remote Server Details"),
                    tr("Enter the details of your FTP account and install location"));
  column->Add(header, 0, wxEXPAND);

  // Starts with the FTP wording; show_protocol() replaces these texts once the real protocol is
  // known.
  const tv::FtpAccountLabels labels = tv::ftp_account_labels(false);
  auto* login = new wxStaticBoxSizer(wxVERTICAL, this, ui_text(labels.login));
  login_box = login->GetStaticBox();
  auto* grid = new wxFlexGridSizer(2, FromDIP(5), FromDIP(10));
  grid->AddGrowableCol(1, 1);
  auto* protocol_label = new wxStaticText(login_box, wxID_STATIC, plain_label(tr("Protocol:")));
  grid->Add(protocol_label, 0, wxALIGN_CENTER_VERTICAL);
  protocol = new wxChoice(login_box, kProtocolId);
  // The entries are added in the order of the engine's list, because fields() and set_fields() use
  // the position in the control as an index into the same list. Sorting or inserting an entry here
  // would select the wrong protocol.
  for (const auto& [sftp, text] : tv::ftp_protocol_choices()) protocol->Append(ui_text(text));
  protocol->SetSelection(0);
  protocol->SetName(protocol_label->GetLabelText());
  protocol->SetToolTip(ui_text(tr(
      "Choose SFTP when your hosting account offers SSH access: it is always encrypted.")));
  grid->Add(protocol, 1, wxEXPAND);
  // This fires for a choice made by the user. SetSelection in set_fields() sends no event, so a
  // stored port is not altered while the page is being filled.
  protocol->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { protocol_changed(); });
  host = add_field(login_box, grid, labels.host, kHostId, 0, &host_label);
  port = add_field(login_box, grid, labels.port, kPortId, 0, &port_label);
  // Filters typing to digits; whether the number is a usable port is decided when the fields are
  // read by the engine.
  port->SetValidator(wxTextValidator(wxFILTER_DIGITS));
  user = add_field(login_box, grid, labels.user, kUserId, 0, &user_label);
  // Over SFTP a private key may log in instead of the password.
  key_label = new wxStaticText(login_box, wxID_STATIC, plain_label(tr("Private key file (optional):")));
  grid->Add(key_label, 0, wxALIGN_CENTER_VERTICAL);
  auto* key_row = new wxBoxSizer(wxHORIZONTAL);
  key_file = new wxTextCtrl(login_box, kKeyFileId, wxEmptyString, wxDefaultPosition,
                            FromDIP(wxSize(120, -1)));
  key_file->SetName(key_label->GetLabelText());
  key_file->SetToolTip(ui_text(tr("An OpenSSH private key file; its passphrase, if it has one, goes "
                                  "in the field below.")));
  key_row->Add(key_file, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
  key_choose = new wxButton(login_box, kKeyChooseId, ui_text(tr("Choose...")));
  key_choose->SetName("Choose private key file");
  key_row->Add(key_choose, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(key_row, 1, wxEXPAND);
  // Naming a key file or clearing it changes the label wording, so each edit runs the label update
  // again.
  key_file->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { show_protocol(fields().sftp); });
  key_choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { choose_key_file(); });
  password = add_field(login_box, grid, labels.password, kPasswordId, wxTE_PASSWORD, &password_label);
  security_label = new wxStaticText(login_box, wxID_STATIC, plain_label(tr("Connection security:")));
  grid->Add(security_label, 0, wxALIGN_CENTER_VERTICAL);
  security = new wxChoice(login_box, kSecurityId);
  // As with the protocol, the position in this list is what fields() and set_fields() translate to
  // a mode.
  for (const auto& [mode, text] : tv::ftp_security_choices()) security->Append(ui_text(text));
  security->SetSelection(0);
  security->SetName(security_label->GetLabelText());
  security->SetToolTip(ui_text(tr(
      "Encryption (TLS) protects your password and files on their way to the server.")));
  grid->Add(security, 1, wxEXPAND);
  login->Add(grid, 0, wxEXPAND | wxALL, FromDIP(5));
  column->Add(login, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));

  auto* where = new wxStaticBoxSizer(wxVERTICAL, this, ui_text(labels.location));
  where_box = where->GetStaticBox();
  add_location_row(where_box, where, location, kChangeId);

  auto* folder_row = new wxBoxSizer(wxHORIZONTAL);
  const wxString folder_tip = ui_text(tr(
      "This folder on the FTP server will contain the package folder.\nAn example might be "
      "'public_html'."));
  location.folder_label = new wxStaticText(where_box, wxID_STATIC, plain_label(tr("Upload files into folder:")));
  location.folder_label->SetToolTip(folder_tip);
  folder_row->Add(location.folder_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
  folder = new wxTextCtrl(where_box, kFolderId, wxEmptyString, wxDefaultPosition,
                          FromDIP(wxSize(120, -1)));
  folder->SetName("FTP folder");
  folder->SetToolTip(folder_tip);
  folder_row->Add(folder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
  browse = new wxButton(where_box, kBrowseId, ui_text(tr("Browse")));
  browse->SetName("Browse FTP folders");
  folder_row->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
  where->Add(folder_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(5));
  column->Add(where, 0, wxEXPAND | wxALL, FromDIP(10));

  column->AddStretchSpacer(1);
  status = new wxStaticText(this, wxID_STATIC,
                            plain_label(tr("Click Next to begin uploading, or Cancel to exit this program.")));
  status->SetName("status");
  column->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
  SetSizer(column);
}

// Reads the controls as they stand, without checking them. The braces fill the structure by
// position: host, port, user, password, folder; their order must follow the structure's.
tv::FtpAccountFields Wizard_Panel_FTP_Account::fields() const {
  tv::FtpAccountFields f{core_text(host->GetValue()), core_text(port->GetValue()),
                         core_text(user->GetValue()), core_text(password->GetValue()),
                         core_text(folder->GetValue())};
  const auto choices = tv::ftp_security_choices();
  const int i = security->GetSelection();
  // GetSelection returns wxNOT_FOUND, which is -1, when nothing is chosen; the structure then
  // keeps its own default. The same holds for the protocol below.
  if (i >= 0 && i < int(choices.size())) f.security = choices[std::size_t(i)].first;
  const auto protocols = tv::ftp_protocol_choices();
  const int p = protocol->GetSelection();
  if (p >= 0 && p < int(protocols.size())) f.sftp = protocols[std::size_t(p)].first;
  f.key_file = core_text(key_file->GetValue());
  return f;
}

void Wizard_Panel_FTP_Account::choose_key_file() {
#if wxUSE_FILEDLG
  wxFileDialog dialog(this, ui_text(tr("Choose the private key file")), wxEmptyString, wxEmptyString,
                      wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // SetValue, unlike ChangeValue, sends a text event, and that event refreshes the labels for a
  // login by key.
  if (dialog.ShowModal() == wxID_OK) key_file->SetValue(dialog.GetPath());
#endif
}

// Runs after the user picks another protocol. The engine gets the present port text and the new
// protocol and returns the port to show, then the subtitle, labels and visible rows follow.
void Wizard_Panel_FTP_Account::protocol_changed() {
  const bool sftp = fields().sftp;
  port->ChangeValue(ui_text(tv::port_for_protocol(core_text(port->GetValue()), sftp)));
  // Only an editable page lets the protocol change.
  header->set_texts(tr("Remote Server Details"), tv::ftp_account_subtitle(sftp, false));
  show_protocol(sftp);
}

// SSH always encrypts: the FTP security choice is not shown then.
void Wizard_Panel_FTP_Account::show_protocol(bool sftp) {
  // The second argument is true for SFTP with a key file named. A path left in the hidden field
  // after switching back to FTP does not count.
  const tv::FtpAccountLabels labels =
      tv::ftp_account_labels(sftp, sftp && !core_text(key_file->GetValue()).empty());
  login_box->SetLabel(ui_text(labels.login));
  where_box->SetLabel(ui_text(labels.location));
  // The pairs point into labels, which lives until the function ends, so the texts are not copied.
  const std::pair<wxStaticText*, const std::string*> rows[] = {
      {host_label, &labels.host}, {port_label, &labels.port}, {user_label, &labels.user},
      {password_label, &labels.password}};
  for (const auto& [label, text] : rows) label->SetLabel(plain_label(*text));
  // The fields take their names from the labels, so they must be renamed after the labels have
  // changed, or a screen reader would announce the old wording.
  host->SetName(host_label->GetLabelText());
  port->SetName(port_label->GetLabelText());
  user->SetName(user_label->GetLabelText());
  password->SetName(password_label->GetLabelText());
  security_label->Show(!sftp);
  security->Show(!sftp);
  key_label->Show(sftp);
  key_file->Show(sftp);
  // Without a file dialog in the toolkit the button could do nothing, so it stays hidden and the
  // path is typed.
  key_choose->Show(sftp && kKeyFileDialog);
  // Hidden controls give up their space in the sizer, and new labels may be wider, so the panel is
  // arranged again.
  Layout();
}

// Uses ChangeValue throughout, so no text event fires while half the fields are still old. The
// single show_protocol() call at the end makes up for the missing events, and it must come after
// key_file is set because it reads that field.
void Wizard_Panel_FTP_Account::set_fields(const tv::FtpAccountFields& f) {
  host->ChangeValue(ui_text(f.host));
  port->ChangeValue(ui_text(f.port));
  user->ChangeValue(ui_text(f.user));
  password->ChangeValue(ui_text(f.password));
  folder->ChangeValue(ui_text(f.folder));
  key_file->ChangeValue(ui_text(f.key_file));
  const auto choices = tv::ftp_security_choices();
  // A mode that is not in the list leaves the present selection alone.
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].first == f.security) security->SetSelection(int(i));
  const auto protocols = tv::ftp_protocol_choices();
  for (std::size_t i = 0; i < protocols.size(); ++i)
    if (protocols[i].first == f.sftp) protocol->SetSelection(int(i));
  show_protocol(f.sftp);
}

void Wizard_Panel_FTP_Account::set_status(const std::string& text) {
  status->SetLabel(plain_label(text));
  // The status text can take more or fewer lines than the last one.
  Layout();
}

WizardPage_FTP_Account::WizardPage_FTP_Account(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::ftp_account),
      core_(wizard->context()),
      panel_(new Wizard_Panel_FTP_Account(this, wizard->package())),
      events_(wizard->context(), [this](const tv::ChainEvent& e) { on_report(e); }),
      guard_(this, kGuardId),
      busy_(wizard, this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel_, 1, wxEXPAND);
  SetSizer(sizer);
  enter_goes_next();
  update_location_texts();

  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { shown(); });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &WizardPage_FTP_Account::leaving, this);
  // Bound to the timer's id, so that ticks of another timer do not reach on_guard().
  Bind(wxEVT_TIMER, &WizardPage_FTP_Account::on_guard, this, kGuardId);
  // After the wizard has given the page its focus: the first field there is to type in.
  Bind(wxEVT_WIZARD_PAGE_SHOWN,
       [this](wxWizardEvent&) { focus_field(tv::AccountCheck::Field::none); });
  panel_->location.change->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { change_package_folder(); });
  panel_->browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse(); });
}

// Fills the page from the core's view each time it appears. normal_state() goes first and forgets
// earlier tasks, so a late report cannot act on the fresh fields.
void WizardPage_FTP_Account::shown() {
  const tv::FtpAccount::View v = core_.shown();
  normal_state(v);
  panel_->set_fields(v.fields);
  panel_->header->set_texts(v.title, v.subtitle);
  update_location_texts();
}

// Returns the page to its editable state, the counterpart of busy_state(). A control added to the
// page needs a line in both, or it stays locked after a check or can be changed during one.
// Resetting the two ids makes act_on() ignore whatever the earlier tasks still report.
void WizardPage_FTP_Account::normal_state(const tv::FtpAccount::View& v) {
  guard_.Stop();
  check_ = removal_ = 0;
  wizard_->context().tasks().set_listener(&events_.listener());
  for (wxTextCtrl* field : {panel_->host, panel_->port, panel_->user, panel_->folder})
    set_field_editable(field, !v.details_read_only);
  // The password can be typed even when the other details are read-only; focus_field() relies on
  // this for its fallback.
  set_field_editable(panel_->password, true);
  // The protocol is the installation's: a continued or configured one keeps it.
  panel_->protocol->Enable(!v.details_read_only);
  panel_->security->Enable();
  set_field_editable(panel_->key_file, !v.details_read_only);
  panel_->key_choose->Enable(!v.details_read_only);
  panel_->location.change->Enable(!v.details_read_only);
  panel_->browse->Enable(!v.details_read_only);
  busy_.release();
  wizard_->next_button()->Enable();
  wizard_->back_button()->Enable();
  wizard_->cancel_button()->Enable();
  wizard_->refresh_back();
  panel_->set_status(v.status);
}

// Locks the fields and all three wizard buttons, so that what is being checked cannot change under
// the running task. The hold on busy_ is released by normal_state(), by go_on() and before each
// question box.
void WizardPage_FTP_Account::busy_state(const std::string& status) {
  panel_->set_status(status);
  for (wxTextCtrl* field : {panel_->host, panel_->port, panel_->user, panel_->password, panel_->folder})
    set_field_editable(field, false);
  panel_->protocol->Disable();
  panel_->security->Disable();
  set_field_editable(panel_->key_file, false);
  panel_->key_choose->Disable();
  panel_->location.change->Disable();
  panel_->browse->Disable();
  wizard_->next_button()->Disable();
  wizard_->back_button()->Disable();
  wizard_->cancel_button()->Disable();
  busy_.hold();
}

// Puts the cursor in the field a failure refers to and selects its text for overtyping.
// Field::none, or a field that cannot be edited, leads to the host, and when the host is read-only
// too, to the password.
void WizardPage_FTP_Account::focus_field(tv::AccountCheck::Field which) {
  using Field = tv::AccountCheck::Field;
  wxTextCtrl* field = which == Field::host       ? panel_->host
                      : which == Field::user     ? panel_->user
                      : which == Field::password ? panel_->password
                      : which == Field::folder   ? panel_->folder
                                                 : nullptr;
  if (!field || !field->IsEditable())
    field = panel_->host->IsEditable() ? panel_->host : panel_->password;
  field->SetFocus();
  field->SelectAll();
}

void WizardPage_FTP_Account::update_location_texts() {
  tv::InstallContext& ctx = wizard_->context();
  show_location_texts(panel_->location,
                      tv::location_texts(ctx.package(), ctx.package_folder_name(), true), panel_);
}

// The core decides from the fields and the direction. Leave::allow is the one outcome that lets
// the page change go ahead; the others end in the veto below, including those that start a task,
// since the page has to stay until the task reports.
void WizardPage_FTP_Account::leaving(wxWizardEvent& event) {
  if (event.GetPage() != this) return;
  const tv::FtpAccount::Decision d = core_.leave(panel_->fields(), event.GetDirection());
  switch (d.what) {
    case Leave::allow: return;
    case Leave::refuse: wizard_->ask(d.text, wxOK | wxICON_EXCLAMATION); break;
    case Leave::start_over: {
      busy_state(d.text);
      tv::InstallContext& ctx = wizard_->context();
      ctx.tasks().set_listener(&events_.listener());
      // The task's id is kept so that act_on() can recognise the report of its completion.
      removal_ = ctx.tasks().start_remove_installation(events_.listener());
      // An id of 0 means the task did not start, and no report will come. Passing a failure to
      // handle() unlocks the page the same way a failed check does.
      if (removal_ == 0) handle({Do::failed, tr("Unable to remove the temporary installation files.")});
      break;
    }
    case Leave::start_checks: start_checks(d.text); break;
  }
  event.Veto();
}

// Locks the page, arms the guard timer and starts the check, in that order. Should the start fail,
// handle() finds the page busy and the timer running, and undoes both. It also serves the restarts
// after an answered question, hence the fresh call of busy_state().
void WizardPage_FTP_Account::start_checks(const std::string& status) {
  busy_state(status);
  guard_.StartOnce(tv::AccountCheck::guard_ms);
  tv::InstallContext& ctx = wizard_->context();
  ctx.tasks().set_listener(&events_.listener());
  check_ = ctx.tasks().start_check(tv::EngineTask::check_account, events_.listener());
  if (check_ == 0) handle({Do::failed, tr("Unable to start the account check.")});
}

// The hook runs after the page has acted, so an observer sees the resulting state.
void WizardPage_FTP_Account::on_report(const tv::ChainEvent& e) {
  act_on(e);
  if (report_handled) report_handled(e);
}

// Closes the queue and stops the timer, so that neither a report nor a tick starts further work on
// this page.
void WizardPage_FTP_Account::stop_listening() {
  events_.close();
  guard_.Stop();
}

// Sorts reports by task id. If check_ is 7, a report from task 6 is dropped, and once check_ is
// back to 0 so are the late ones from 7. This is what keeps a cancelled or finished check from
// moving the wizard a second time.
void WizardPage_FTP_Account::act_on(const tv::ChainEvent& e) {
  if (removal_ != 0 && e.task == removal_ && e.is<tv::RemovalDoneReport>()) {
    removal_ = 0;
    // After the removal the core says whether the account still needs checking; if not, the page
    // moves on directly.
    const tv::FtpAccount::Decision d = core_.removal_done();
    if (d.what == Leave::start_checks)
      start_checks(d.text);
    else
      go_on();
    return;
  }
  if (check_ == 0 || e.task != check_) return;
  // The end of the task is put to the check separately, because a task can end without having
  // reported a result and the page must not wait for one.
  handle(e.is<tv::EndedReport>() ? core_.check().on_task_ended() : tv::feed(core_.check(), e));
}

// Carries out one decision of the account check. Those that only show text leave the page locked;
// the others either move on or release the lock and ask or tell the user something.
void WizardPage_FTP_Account::handle(const tv::AccountCheck::Decision& d) {
  switch (d.what) {
    case Do::nothing: return;
    case Do::show_status:
    case Do::detecting: panel_->set_status(d.text); return;
    case Do::stop_detection:
      // The cancel request must precede go_on(), which sets check_ to 0 and so loses the id.
      wizard_->context().tasks().request_cancel(check_);
      go_on();
      return;
    case Do::passed: go_on(); return;
    case Do::ask_clash: {
      // Cleared before the box opens: a modal box still processes events, and a report or tick
      // arriving behind it must not be handled as part of a running check.
      check_ = 0;
      guard_.Stop();
      busy_.release();
      const bool yes = wizard_->ask(d.text, wxYES_NO | wxICON_QUESTION) == wxID_YES;
      const tv::AccountCheck::Decision next = core_.check().clash_answered(yes);
      // The answer may call for another check, which locks the page again; any other result gives
      // the fields back for editing.
      if (next.what == Do::restart) {
        start_checks(next.text);
      } else {
        normal_state(core_.shown());
      }
      return;
    }
    case Do::ask_certificate: {
      // Cleared ahead of the question for the same reason as above.
      check_ = 0;
      guard_.Stop();
      busy_.release();
      bool yes = false, remember = true;
      if (core_.check().asking_host_key()) {
        // The host key question has three outcomes. wxID_YES accepts and remembers the key,
        // wxID_CANCEL rejects it, and any other answer accepts it without remembering.
        const int answer = ask_host_key(wizard_, d.text, wizard_->frame().setup_caption());
        yes = answer != wxID_CANCEL;
        remember = answer == wxID_YES;
      } else {
        // No is the default button, so pressing Enter without reading does not accept the
        // certificate. remember keeps its initial true here, as this box offers no such choice.
        yes = wizard_->ask(d.text, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxID_YES;
      }
      const tv::AccountCheck::Decision next = core_.check().certificate_answered(yes, remember);
      if (next.what == Do::restart)
        start_checks(next.text);
      else
        normal_state(core_.shown());
      return;
    }
    case Do::failed:
      check_ = 0;
      guard_.Stop();
      busy_.release();
      // The message comes while the fields are still locked. They are unlocked next, and the focus
      // goes last, because focus_field() passes over a field that is not editable yet.
      wizard_->ask(tv::with_retry_hint(d.text), wxOK | wxICON_EXCLAMATION);
      normal_state(core_.shown());
      focus_field(d.field);
      return;
    case Do::declined:
    case Do::restart: return;  // answers to the clash and certificate questions, handled there
  }
}

// The web address detection has had its time once the target is prepared.
void WizardPage_FTP_Account::on_guard(wxTimerEvent&) {
  // A tick that was already queued when the check ended finds 0 here and does nothing.
  if (check_ == 0) return;
  switch (core_.check().on_timer()) {
    // The timer fires once per start, so waiting longer means arming it again; for stop it is
    // simply left unarmed.
    case tv::AccountCheck::Timer::again: guard_.StartOnce(tv::AccountCheck::guard_ms); return;
    case tv::AccountCheck::Timer::stop: return;
    case tv::AccountCheck::Timer::give_up:
      // As with stop_detection, the id is needed for the cancel request before go_on() clears it.
      wizard_->context().tasks().request_cancel(check_);
      go_on();
      return;
  }
}

// The check has passed: Next once more, which the page now lets through.
void WizardPage_FTP_Account::go_on() {
  // Also reached when the address detection is stopped or given up, so a task may still be
  // running; with check_ at 0 its remaining reports are ignored. The fields stay locked, and
  // shown() opens them if the user comes back.
  check_ = 0;
  guard_.Stop();
  busy_.release();
  wizard_->next_button()->Enable();
  wizard_->back_button()->Enable();
  wizard_->cancel_button()->Enable();
  // The user may have left the page by the time this runs, and pressing Next then would skip a
  // page that was never answered.
  if (wizard_->GetCurrentPage() == this) wizard_->simulate_next();
}



// The dialog returns a name that has already been cleaned, so it goes into the context as it is.
// The texts are rebuilt from the context, which after Cancel still holds the old name.
void WizardPage_FTP_Account::change_package_folder() {
  tv::InstallContext& ctx = wizard_->context();
  Package_Folder_Dialog dialog(ctx.package_folder_name(), this);
  if (dialog.ShowModal() == wxID_OK) ctx.set_package_folder_name(dialog.name());
  update_location_texts();
}

// Opens the folder browser with the account typed in the fields, without running the account
// check. Incomplete details are refused first, and the connection settings are registered before
// the browser connects, since BrowserAccount carries neither the security mode nor the key file.
void WizardPage_FTP_Account::browse() {
  const tv::FtpAccountDetails d = tv::read_ftp_fields(panel_->fields());
  if (const std::string refusal = tv::ftp_account_refusal(d, false); !refusal.empty()) {
    wizard_->ask(refusal, wxOK | wxICON_EXCLAMATION);
    return;
  }
  // The port and the security as chosen: the folders are looked for on the server the fields
  // name, as the installation will connect to it.
  tv::prepare_ftp_security(d.host, d.port, d.security);
  if (d.sftp) {
    tv::prepare_sftp_host_key(d.host, d.port);
    // The key is registered under the server's address with the port included. With a key file the
    // password field holds its passphrase; without one an empty passphrase is given.
    tv::use_ssh_login_key(
        tv::sftp_server_of_url("sftp://" + d.host + ":" + std::to_string(d.port) + "/"), d.key_file,
        d.key_file.empty() ? "" : d.password);
  }
  // With a key file named, the account password is passed empty, so that the passphrase is not
  // offered to the server as a password.
  const std::optional<std::string> chosen =
      browse_ftp_folder(this, wizard_->context().log(),
                        tv::BrowserAccount{d.host, d.port, d.user, d.key_file.empty() ? d.password : "", d.sftp},
                        wizard_->frame().setup_caption());
  // No value means no folder was chosen, and the field keeps its text.
  if (chosen) panel_->folder->SetValue(ui_text(tv::browsed_ftp_folder(*chosen)));
}
