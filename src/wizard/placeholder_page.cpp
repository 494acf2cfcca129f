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

struct PlaceholderTexts {
  const char* title;
  const char* subtitle;
  const char* body;
};

PlaceholderTexts texts_of(PageId id) {
  switch (id) {
    case PageId::install_type:
      return {"Installation Type", "Where should the application go?",
              "Here you will choose between installing onto this computer\nand onto your web "
              "hosting account."};
    case PageId::install_location:
      return {"Install Location", "A folder of this computer",
              "Here you will choose the folder of this computer\nthat the application is "
              "installed into."};
    case PageId::ftp_account:
      return {"FTP Account", "Your web hosting account",
              "Here you will enter the FTP account of your web hosting\nand the folder that the "
              "application is uploaded into."};
    case PageId::http:
      return {"Web Address", "Where the web server shows the application",
              "Here you will confirm the web address of the installation folder,\nand the "
              "installer will test the web server."};
    case PageId::review:
      return {"Review", "Ready to install",
              "Here you will review the settings and what was found\non the server before the "
              "installation starts."};
    case PageId::actions:
      return {"Installing", "The application is being installed",
              "Here you will follow the installation step by step."};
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
    Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { wizard_->next_button()->Enable(); });
  }
};

}  // namespace

WizardChainPage* make_placeholder_page(MyWizard* wizard, PageId id) {
  return new PlaceholderPage(wizard, id);
}
