#include "wizard/placeholder_page.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/translate.h"
#include "wizard/header_strip.h"
#include "wizard/ui_text.h"
#include "wizard/wizard_frame.h"

using tv::PageId;
using tv::tr;

namespace {

// Untranslated literals; the page's constructor passes each through tr().
struct PlaceholderTexts {
  const char* title;
  const char* subtitle;
  const char* body;
};

PlaceholderTexts texts_of(PageId id) {
  switch (id) {
    case PageId::review:
      return {"Review", "Ready to install",
              "Here you will review the settings and what was found\non the server before the "
              "installation starts."};
    case PageId::actions:
      return {"Installing", "The application is being installed",
              "Here you will follow the installation step by step."};
    // Every id other than review and actions gets the closing texts, not just PageId::done.
    default:
      return {"Finished", "The installation has ended",
              "Here you will see how the installation ended\nand what is left to do."};
  }
}

class PlaceholderPage : public WizardChainPage {
 public:
  PlaceholderPage(MyWizard* wizard, PageId id) : WizardChainPage(wizard, id) {
    const PlaceholderTexts t = texts_of(id);
    const PagePanel layout = make_page_panel(this, wxID_ANY, wizard->package(), tr(t.title), tr(t.subtitle));
    layout.column->Add(new wxStaticText(layout.panel, wxID_STATIC, plain_label(tr(t.body))), 0,
                       wxALL, FromDIP(10));
    layout.column->Add(new wxStaticText(layout.panel, wxID_STATIC,
                                        plain_label(tr("This page is not part of this version of "
                                                       "the installer yet."))),
                       0, wxLEFT | wxRIGHT, FromDIP(10));
    finish_page_panel(this, layout);
    // The page before may have left Next disabled, and nothing here has to be filled in first.
    Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { wizard_->next_button()->Enable(); });
  }
};

}  // namespace

WizardChainPage* make_placeholder_page(MyWizard* wizard, PageId id) {
  // The wizard is the page's parent window and destroys it, so the caller must not delete it.
  return new PlaceholderPage(wizard, id);
}
