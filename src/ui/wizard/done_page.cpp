/*
 * Shows the result of the installation and carries out the user's last choices on Finish. The
 * constructor makes the controls with placeholder content; each time the page appears, shown()
 * builds a new tv::DonePage from the context and the recorded problem flag and copies its view
 * into them. leaving() passes the state of the two checkboxes back to that object and acts on its
 * answer by opening documents, setting the configurator flag or warning. It relies on shown()
 * having run first, since that is what creates the object.
 */
#include "ui/wizard/done_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "engine/run/install_context.h"
#include "platform/shell_open.h"
#include "platform/translate.h"
#include "ui/common/package_picture.h"
#include "ui/common/ui_text.h"

using tv::tr;

namespace {
enum { kPanelId = 10059, kReadmeId = 10060, kConfigureId = 10074 };
}

WizardPage_Done::WizardPage_Done(MyWizard* wizard) : WizardChainPage(wizard, tv::PageId::done) {
  auto* page = new wxBoxSizer(wxHORIZONTAL);
  wxPanel* panel = add_picture_and_white_panel(this, page, wizard->package(), kPanelId);
  panel_ = panel;
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(FromDIP(5), FromDIP(10));
  title_ = new wxStaticText(panel, wxID_STATIC, plain_label(tr("Install wizard Completed")));
  title_->SetFont(wxFontInfo(14).Family(wxFONTFAMILY_SWISS));
  column->Add(title_, 0, wxEXPAND | wxLEFT, FromDIP(10));
  message_ = new wxStaticText(
      panel, wxID_STATIC,
      plain_label(tr("This wizard has successfully completed all installation tasks.\n\nClick "
                     "Finish to exit the wizard.")));
  message_->SetName("message");
  column->Add(message_, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, FromDIP(10));
  auto* where = new wxFlexGridSizer(2, FromDIP(4), FromDIP(10));
  where->AddGrowableCol(1, 1);
  // Both rows are made now, empty; shown() fills as many as the result needs and hides the others.
  for (int i = 0; i < where_rows; ++i) {
    // Each label right before its value, which it names for assistive tools.
    where_labels_[i] = new wxStaticText(panel, wxID_STATIC, wxEmptyString);
    where->Add(where_labels_[i], 0, wxALIGN_CENTER_VERTICAL);
    where_values_[i] = new wxStaticText(panel, wxID_STATIC, wxEmptyString, wxDefaultPosition,
                                        wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
    where->Add(where_values_[i], 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
  }
  column->Add(where, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, FromDIP(10));
  column->Add(FromDIP(5), FromDIP(15));
  readme_ = new wxCheckBox(panel, kReadmeId, ui_text(tr("View Readme")));
  readme_->SetName(readme_->GetLabelText());
  column->Add(readme_, 0, wxLEFT | wxTOP, FromDIP(10));
  configure_ = new wxCheckBox(panel, kConfigureId, ui_text(tr("Run Configuration Tool")));
  configure_->SetName(configure_->GetLabelText());
  // A starting value that shown() replaces with the view's before the user sees the page.
  configure_->SetValue(true);
  column->Add(configure_, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  panel->SetSizer(column);
  SetSizer(page);

  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    if (e.GetPage() == this) shown();
  });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &WizardPage_Done::leaving, this);
}

WizardPage_Done::~WizardPage_Done() = default;

void WizardPage_Done::shown() {
  // Built on entry and not in the constructor, because install_problem is not known until the
  // installation has ended.
  core_ = std::make_unique<tv::DonePage>(wizard_->context(), wizard_->frame().install_problem);
  const tv::DonePage::View v = core_->shown();
  message_->SetLabel(plain_label(v.message));
  // With one entry in the view, row 0 gets its texts and row 1 is emptied and hidden. Clearing
  // matters on a second visit, when a row could still hold the earlier value. Entries beyond
  // where_rows are not shown.
  for (int i = 0; i < where_rows; ++i) {
    const bool shown = i < int(v.where.size());
    const std::string label = shown ? v.where[std::size_t(i)].first : std::string();
    const std::string value = shown ? v.where[std::size_t(i)].second : std::string();
    where_labels_[i]->SetLabel(plain_label(label));
    where_values_[i]->SetLabel(plain_label(value));
    where_values_[i]->SetName(ui_text(label));
    // The whole value, should the page be too narrow for it.
    if (shown)
      where_values_[i]->SetToolTip(ui_text(value));
    else
      where_values_[i]->UnsetToolTip();
    where_labels_[i]->Show(shown);
    where_values_[i]->Show(shown);
  }
  readme_->Show(v.readme_shown);
  configure_->Show(v.configure_shown);
  configure_->SetValue(v.configure_checked);
  configure_->Enable(v.configure_enabled);
  // The installation is over, so there is nothing left to cancel or go back to: Finish is the way
  // on.
  wizard_->cancel_button()->Disable();
  wizard_->back_button()->Disable();
  wizard_->next_button()->Enable();
  // The white panel has its own sizer, so it is laid out first for the changed texts and hidden
  // rows, then the page around it.
  panel_->Layout();
  Layout();
  if (!v.permissions_hint.empty()) {
    // After the page has appeared, over it.
    wxWeakRef<MyWizard> wizard(wizard_);
    // The hint is copied into the closure, as the view it comes from ends with this function. The
    // weak reference covers a wizard closed before the call runs.
    CallAfter([wizard, hint = v.permissions_hint] {
      if (wizard) wizard->ask(hint, wxOK | wxICON_EXCLAMATION);
    });
  }
}

// Acts on a forward move from this page alone. Going back, another page's event, or a page that
// has not been shown yet leaves everything untouched.
void WizardPage_Done::leaving(wxWizardEvent& event) {
  if (event.GetPage() != this || !event.GetDirection() || !core_) return;
  // A hidden checkbox counts as unticked whatever its value. The configuration box starts ticked,
  // so without the IsShown test an offer the user never saw would be taken as accepted.
  finished_ = core_->finish(readme_->IsShown() && readme_->GetValue(),
                            configure_->IsShown() && configure_->GetValue());
  // This sets a flag for the wizard's owner and starts nothing itself; the pointer may be null
  // when nobody asked for the answer.
  if (finished_.run_configurator && wizard_->run_configurator())
    *wizard_->run_configurator() = true;
  if (!finished_.readme_path.empty()) tv::shell_open().open(finished_.readme_path);
  if (!finished_.post_install_page.empty()) tv::shell_open().open(finished_.post_install_page);
  // The event is not vetoed, so the wizard closes after the warning.
  if (!finished_.record_saved)
    wizard_->ask(tr("The installation record could not be saved."), wxOK | wxICON_WARNING);
}
