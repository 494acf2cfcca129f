/*
 * Shows the settings and check results as read-only text before the installation starts. The
 * constructor builds the controls once with an empty summary; each time the page comes up, shown()
 * writes the text afresh from the install context, so changes made after going Back appear.
 */
#include "wizard/review_page.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/install_context.h"
#include "engine/pages/review.h"
#include "platform/translate.h"
#include "wizard/header_strip.h"
#include "wizard/ui_text.h"

using tv::tr;

namespace {
enum { kPanelId = 10050, kSummaryId = 10049 };
}

WizardPage_Review::WizardPage_Review(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::review) {
  const PagePanel layout = make_page_panel(this, kPanelId, wizard->package(), tr("Ready to Install"),
                                           tr("Installation may now proceed"));
  header_ = layout.header;
  auto* hint = new wxStaticText(
      layout.panel, wxID_STATIC,
      plain_label(tr("Click Back to make changes, or Install to begin installation.")));
  layout.column->Add(hint, 0, wxALL, FromDIP(10));
  summary_ = new wxTextCtrl(layout.panel, kSummaryId, wxEmptyString, wxDefaultPosition,
                            FromDIP(wxSize(100, 80)), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  summary_->SetName("summary");
  layout.column->Add(summary_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
  finish_page_panel(this, layout);
  enter_goes_next();
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    if (e.GetPage() == this) shown();
  });
}

void WizardPage_Review::shown() {
  tv::InstallContext& ctx = wizard_->context();
  // ChangeValue, unlike SetValue, sends no text event.
  summary_->ChangeValue(ui_text(tv::review_summary(ctx.settings(), ctx.caps)));
  summary_->SetInsertionPoint(0);
  wxButton* next = wizard_->next_button();
  // Relabelled on every showing, because wxWizard gives Next its standard label when it changes
  // pages. This runs from the page-changed event, which comes after that.
  next->SetLabel(ui_text(tr("Install")));
  next->Enable();
  wizard_->cancel_button()->Enable();
  wizard_->refresh_back();
}
