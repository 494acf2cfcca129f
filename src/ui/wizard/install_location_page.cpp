/*
 * Builds the page that picks a local install folder and checks it in the background before the
 * wizard moves on. leaving() hands the typed folder to core_, which may first want a yes or no
 * about creating it, and vetoes the change unless the decision is allow. start_check() then locks
 * the wizard buttons, and on_report() turns the reports of that task into decisions for handle().
 * A pass continues through simulate_next(); a failure or a declined clash question returns to
 * shown() and puts the focus in the folder field. task_ is 0 whenever no check is awaited.
 */
#include "ui/wizard/install_location_page.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"
#include "engine/pages/queued_events.h"
#include "platform/translate.h"
#include "ui/common/header_strip.h"
#include "ui/dialogs/package_folder_dialog.h"
#include "ui/common/ui_text.h"

using tv::tr;
using Leave = tv::InstallLocation::Leave;
using Do = tv::AccountCheck::Do;

namespace {
enum { kPanelId = 10043, kChangeId = 10000, kFolderId = 10002, kBrowseId = 10005 };
}

// No fixed size: the panel's minimum is what its controls need.
Wizard_Panel_Install_Loc::Wizard_Panel_Install_Loc(wxWindow* page, const tv::PackageInfo& package)
    : wxPanel(page, kPanelId, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxNO_BORDER) {
  SetName("Wizard_Panel_Install_Loc");
  auto* column = new wxBoxSizer(wxVERTICAL);
  header = new Wizard_Intro_Panel(this, package);
  header->set_texts(tr("Specify Install Location"), tr("Where should the files be installed?"));
  column->Add(header, 0, wxEXPAND);

  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, ui_text(tr("Install location on this computer")));
  // The controls inside the group take the static box as their parent, not the panel, as wxWidgets
  // recommends for a wxStaticBoxSizer.
  wxStaticBox* box = group->GetStaticBox();
  add_location_row(box, group, location, kChangeId);

  auto* folder_row = new wxBoxSizer(wxHORIZONTAL);
  location.folder_label = new wxStaticText(box, wxID_STATIC, plain_label(tr("Upload files into folder:")));
  folder_row->Add(location.folder_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
  folder = new wxTextCtrl(box, kFolderId, wxEmptyString);
  folder->SetName("local folder");
  folder_row->Add(folder, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(5));
  browse = new wxButton(box, kBrowseId, ui_text(tr("Browse")));
  browse->SetName("Browse for local folder");
  folder_row->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
  group->Add(folder_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(5));

  column->Add(group, 0, wxEXPAND | wxALL, FromDIP(10));
  column->AddStretchSpacer(1);
  SetSizer(column);
}

WizardPage_Install_Loc::WizardPage_Install_Loc(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::install_location),
      core_(wizard->context()),
      panel_(new Wizard_Panel_Install_Loc(this, wizard->package())),
      events_(wizard->context(), [this](const tv::ChainEvent& e) { on_report(e); }) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel_, 1, wxEXPAND);
  SetSizer(sizer);
  enter_goes_next();
  // Fills in the location texts already at construction; shown() does it again on each visit, as
  // the package or its folder name may have changed by then.
  update_location_texts();

  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { shown(); });
  // After the wizard has given the page its focus.
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent&) { focus_folder(); });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &WizardPage_Install_Loc::leaving, this);
  // Next follows the text as it changes, whether typed or set by browse(). While a check runs,
  // task_ is not 0 and the handler leaves Next alone, so an edit cannot turn it back on.
  panel_->folder->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (task_ == 0)
      wizard_->next_button()->Enable(
          tv::InstallLocation::next_enabled(core_text(panel_->folder->GetValue())));
  });
  panel_->location.change->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { change_package_folder(); });
  panel_->browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { browse(); });
}

void WizardPage_Install_Loc::shown() {
  // From here on, reports of an earlier check are ignored, and edits to the folder steer the Next
  // button again.
  task_ = 0;
  const tv::InstallLocation::View v = core_.shown();
  set_field_editable(panel_->folder, !v.read_only);
  // A continued installation keeps its folder, and so its package folder.
  panel_->browse->Enable(!v.read_only);
  panel_->location.change->Enable(!v.read_only);
  // ChangeValue() sends no text event, unlike SetValue(), so the handler that enables Next does
  // not run and its state is set explicitly below.
  panel_->folder->ChangeValue(ui_text(v.folder));
  wizard_->back_button()->Enable();
  wizard_->cancel_button()->Enable();
  wizard_->next_button()->Enable(tv::InstallLocation::next_enabled(v.folder));
  wizard_->refresh_back();
  update_location_texts();
}

// Selecting the whole path lets the first keystroke replace it. A read-only folder leaves nothing
// to type, so Next gets the focus.
void WizardPage_Install_Loc::focus_folder() {
  if (!panel_->folder->IsEditable()) {
    wizard_->next_button()->SetFocus();
    return;
  }
  panel_->folder->SetFocus();
  panel_->folder->SelectAll();
}

void WizardPage_Install_Loc::update_location_texts() {
  tv::InstallContext& ctx = wizard_->context();
  show_location_texts(panel_->location,
                      tv::location_texts(ctx.package(), ctx.package_folder_name(), false), panel_);
}

void WizardPage_Install_Loc::leaving(wxWizardEvent& event) {
  if (event.GetPage() != this) return;
  tv::InstallLocation::Decision d =
      core_.leave(core_text(panel_->folder->GetValue()), event.GetDirection());
  // Either answer gives a new decision: a yes may lead on to the check or to a failure, and the
  // switch below treats it like a direct result of leave().
  if (d.what == Leave::ask_create)
    d = core_.create_answered(wizard_->ask(d.text, wxYES_NO | wxICON_QUESTION) == wxID_YES);
  switch (d.what) {
    case Leave::allow: return;
    case Leave::refuse:
      wizard_->ask(d.text, wxOK | wxICON_EXCLAMATION);
      focus_folder();
      break;
    // Differs from refuse only in the retry hint added to the message.
    case Leave::failed:
      wizard_->ask(tv::with_retry_hint(d.text), wxOK | wxICON_EXCLAMATION);
      focus_folder();
      break;
    case Leave::start_check: start_check(); break;
    case Leave::ask_create:
    case Leave::stay: break;
  }
  // The check reports later, so the change is refused now even when all is well so far; handle()
  // makes the move once the check has passed.
  event.Veto();
}

void WizardPage_Install_Loc::start_check() {
  wizard_->next_button()->Disable();
  wizard_->back_button()->Disable();
  wizard_->cancel_button()->Disable();
  tv::InstallContext& ctx = wizard_->context();
  ctx.tasks().set_listener(&events_.listener());
  // A result of 0 means that no task exists to report back. check_failed() then gives the buttons
  // back, which would otherwise stay disabled.
  task_ = ctx.tasks().start_check(tv::EngineTask::check_account, events_.listener());
  if (task_ == 0) check_failed(tr("Unable to start the account check."));
}

// Reports count only while they carry the awaited number. After a pass or a failure task_ is 0, so
// an ended report of the same task that comes in later is dropped and cannot trigger a second
// outcome.
void WizardPage_Install_Loc::on_report(const tv::ChainEvent& e) {
  if (task_ == 0 || e.task != task_) return;
  handle(e.is<tv::EndedReport>() ? core_.check().on_task_ended() : tv::feed(core_.check(), e));
}

void WizardPage_Install_Loc::handle(const tv::AccountCheck::Decision& d) {
  switch (d.what) {
    case Do::passed:
      task_ = 0;
      wizard_->next_button()->Enable();
      wizard_->back_button()->Enable();
      wizard_->cancel_button()->Enable();
      // The move is made only if this page is still the current one; otherwise it would push some
      // other page forward.
      if (wizard_->GetCurrentPage() == this) wizard_->simulate_next();
      return;
    case Do::failed: check_failed(d.text); return;
    case Do::ask_clash: {
      // Cleared before the question, because events are still processed while the box is open and
      // the old check must not act on the page meanwhile.
      task_ = 0;
      const bool yes = wizard_->ask(d.text, wxYES_NO | wxICON_QUESTION) == wxID_YES;
      const tv::AccountCheck::Decision next = core_.check().clash_answered(yes);
      // A restart runs a whole new check under a new task number, with the buttons still locked
      // from the first. Other outcomes unlock the page through shown() for another try.
      if (next.what == Do::restart) {
        start_check();
      } else {
        shown();
        focus_folder();
      }
      return;
    }
    default: return;  // the steps of a local check show nothing
  }
}

// Serves both a check that could not start and one that failed. The number is cleared before the
// modal message, and shown() comes after it, so the buttons stay locked while the message is open.
void WizardPage_Install_Loc::check_failed(const std::string& message) {
  task_ = 0;
  wizard_->ask(tv::with_retry_hint(message), wxOK | wxICON_EXCLAMATION);
  shown();
  focus_folder();
}

void WizardPage_Install_Loc::change_package_folder() {
  tv::InstallContext& ctx = wizard_->context();
  Package_Folder_Dialog dialog(ctx.package_folder_name(), this);
  // The name is kept in the install context, not on the page, so the texts are read back from
  // there; after Cancel they come out unchanged.
  if (dialog.ShowModal() == wxID_OK) ctx.set_package_folder_name(dialog.name());
  update_location_texts();
}

void WizardPage_Install_Loc::browse() {
  wxDirDialog dialog(this, ui_text(tr("Choose the folder to install into")),
                     panel_->folder->GetValue(), wxDD_DEFAULT_STYLE);
  // SetValue() is used for its text event, which updates the Next button as typing would. Cancel
  // or an empty path leaves the field as it was.
  if (dialog.ShowModal() == wxID_OK && !dialog.GetPath().empty())
    panel_->folder->SetValue(dialog.GetPath());
}
