#include "ui/wizard/intro_page.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/settings.h>

#include <algorithm>

#include "platform/translate.h"
#include "ui/common/package_picture.h"
#include "ui/common/ui_text.h"
#include "ui/wizard/wizard_frame.h"

using tv::tr;

namespace {
enum { kPanelId = 10002, kListId = 10001, kFreshId = 10063, kConfigureId = 10068, kContinueId = 10062 };
}

WizardPage_Intro::WizardPage_Intro(MyWizard* wizard)
    : wxWizardPage(wizard), wizard_(wizard), core_(wizard->context(), wizard->frame()) {
  SetName("intro");
  auto* page = new wxBoxSizer(wxHORIZONTAL);
  wxPanel* panel = add_picture_and_white_panel(this, page, wizard->package(), kPanelId);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(FromDIP(5), FromDIP(10));

  title_ = new wxStaticText(panel, wxID_STATIC, wxEmptyString);
  title_->SetFont(wxFontInfo(14).Family(wxFONTFAMILY_SWISS));
  column->Add(title_, 0, wxEXPAND | wxLEFT, FromDIP(10));
  message_ = new wxStaticText(panel, wxID_STATIC, wxEmptyString);
  column->Add(message_, 0, wxEXPAND | wxTOP | wxLEFT, FromDIP(10));
  column->Add(FromDIP(5), FromDIP(5));

  auto* radios = new wxBoxSizer(wxVERTICAL);
  fresh_ = new wxRadioButton(panel, kFreshId, ui_text(tr("&Fresh install")), wxDefaultPosition,
                             wxDefaultSize, wxRB_GROUP);
  fresh_->SetName("fresh");
  configure_ = new wxRadioButton(panel, kConfigureId, ui_text(tr("C&onfigure previous install")));
  configure_->SetName("configure");
  continue_ = new wxRadioButton(panel, kContinueId, ui_text(tr("Con&tinue previous install")));
  continue_->SetName("continue");
  fresh_->SetValue(true);
  for (wxRadioButton* r : {fresh_, configure_, continue_}) radios->Add(r, 0, wxTOP, FromDIP(2));
  column->Add(radios, 0, wxLEFT, FromDIP(10));

  auto* list_column = new wxBoxSizer(wxVERTICAL);
  // The label comes right before its list, so that it names the list for assistive tools.
  list_label_ = new wxStaticText(panel, wxID_STATIC, plain_label(tr("Select previous installation")));
  list_column->Add(list_label_, 0, wxTOP | wxRIGHT, FromDIP(5));
  list_ = new wxListCtrl(panel, kListId, wxDefaultPosition, FromDIP(wxSize(315, 100)),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->SetName("previous installations");
  list_column->Add(list_, 1, wxEXPAND | wxRIGHT | wxBOTTOM, FromDIP(5));
  column->Add(list_column, 1, wxEXPAND | wxLEFT, FromDIP(20));
  panel->SetSizer(column);
  // Texts and choices show the white panel through; a colour of their own would also paint
  // over the radio buttons' marks.

  title_->SetLabelText(ui_text(core_.title()));
  message_->SetLabelText(ui_text(core_.welcome()));
  if (!core_.configure_possible()) remove_choice(configure_);
  SetSizer(page);

  for (wxRadioButton* r : {fresh_, configure_, continue_})
    if (r) r->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { on_choice(); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { on_choice(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { on_choice(); });
  list_->Bind(wxEVT_LIST_KEY_DOWN, &WizardPage_Intro::on_list_key, this);
  list_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    fit_columns();
    event.Skip();
  });
  Bind(wxEVT_WIZARD_PAGE_CHANGED, &WizardPage_Intro::on_changed, this);
  Bind(wxEVT_WIZARD_PAGE_CHANGING, &WizardPage_Intro::on_changing, this);
  // With nothing to choose Enter goes on; otherwise the keyboard starts at the choice.
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent&) {
    for (wxRadioButton* r : {fresh_, configure_, continue_})
      if (r && r->GetValue()) return r->SetFocus();
    wizard_->next_button()->SetFocus();
  });
}

wxWizardPage* WizardPage_Intro::GetNext() const {
  return wizard_->page(core_.next(choice(), selected_row()));
}

// With all three buttons removed the result is none, which tells core_ that there was nothing to
// choose.
tv::IntroChoice WizardPage_Intro::choice() const {
  if (fresh_ && fresh_->GetValue()) return tv::IntroChoice::fresh;
  if (continue_ && continue_->GetValue()) return tv::IntroChoice::continue_install;
  if (configure_ && configure_->GetValue()) return tv::IntroChoice::configure;
  return tv::IntroChoice::none;
}

// The row comes from the item data, which fill_list() and on_list_key() keep equal to the item's
// position. A hidden list and a list without a selection both give nullopt, so neither can be
// mistaken for row 0.
std::optional<size_t> WizardPage_Intro::selected_row() const {
  if (!list_->IsShown()) return std::nullopt;
  const long item = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (item < 0) return std::nullopt;
  return static_cast<size_t>(list_->GetItemData(item));
}

void WizardPage_Intro::on_changed(wxWizardEvent& event) {
  if (event.GetDirection() && !listed_) {
    // Decided once: coming back to the page keeps what it offered.
    listed_ = true;
    const tv::IntroPage::Offer offer = core_.list_previous();
    if (offer.choices) {
      fill_list();
      if (!offer.continue_install) remove_choice(continue_);
      message_->SetLabelText(ui_text(offer.message));
      fresh_->SetValue(true);
    } else {
      remove_choice(configure_);
      remove_choice(continue_);
      remove_choice(fresh_);
      list_->Hide();
      list_label_->Hide();
    }
    // Destroyed and hidden controls, the new message and the list's new minimum size change the
    // room needed, so the sizers have to run again.
    Layout();
  }
  update_next();
}

void WizardPage_Intro::on_changing(wxWizardEvent& event) { core_.leaving(choice(), event.GetDirection()); }

// Runs for a radio button, for a row selected or deselected, and after a row is deleted. core_
// hears of the change before update_next() asks it whether Next is allowed.
void WizardPage_Intro::on_choice() {
  core_.choice_changed();
  list_->Enable();
  list_label_->Enable();
  list_->SetBackgroundColour(*wxWHITE);
  update_next();
}

void WizardPage_Intro::update_next() {
  wizard_->next_button()->Enable(core_.next_enabled(choice(), selected_row()));
}

// Delete or Backspace removes the selected row, from core_ first and then from the list. Other
// keys, or no selection, go on through Skip() so that the list can still handle them.
void WizardPage_Intro::on_list_key(wxListEvent& event) {
  const int key = event.GetKeyCode();
  const std::optional<size_t> row = selected_row();
  if ((key != WXK_DELETE && key != WXK_BACK) || !row) {
    event.Skip();
    return;
  }
  const std::optional<size_t> next = core_.remove(*row);
  list_->DeleteItem(static_cast<long>(*row));
  // Deleting an item leaves the later ones with their old numbers: with items 0, 1 and 2 and item
  // 1 deleted, the last one sits at 1 but still carries 2. Renumbering has to come before
  // SetItemState(), because selecting a row sends an event that leads to on_choice() and so to
  // selected_row().
  for (long i = 0; i < list_->GetItemCount(); ++i) list_->SetItemData(i, i);
  if (next) list_->SetItemState(static_cast<long>(*next), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  on_choice();
}

void WizardPage_Intro::fill_list() {
  natural_width_[1] = 0;  // no fitting while the rows go in
  list_->ClearAll();
  const char* headers[] = {"Domain", "Directory", "User", "Version (stage)"};
  for (int c = 0; c < 4; ++c) list_->AppendColumn(ui_text(tr(headers[c])));
  // The headers' widths are measured while the list is empty (fitting to the header then
  // measures the header alone) and with a spare column after them: fitted so, the last column
  // would take whatever room is left, less than its header when the others are wide.
  list_->AppendColumn(wxString());
  int header_width[4] = {};
  for (int c = 0; c < 4; ++c) {
    list_->SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
    // Some header controls draw their text with more margin than the list measures for it.
    header_width[c] = std::max(list_->GetColumnWidth(c),
                               list_->GetTextExtent(ui_text(tr(headers[c]))).x + FromDIP(20));
  }
  directory_header_width_ = header_width[1];
  long i = 0;
  for (const tv::PreviousInstallation& row : core_.rows()) {
    list_->InsertItem(i, ui_text(row.domain));
    list_->SetItem(i, 1, ui_text(row.directory));
    list_->SetItem(i, 2, ui_text(row.user));
    list_->SetItem(i, 3, ui_text(row.version_stage));
    list_->SetItemData(i, i);
    ++i;
  }
  // Every column as wide as its widest text or its header, so that nothing is cut off, and the
  // list as wide as its columns up to the page's own width: it must not widen the wizard.
  int widths[4] = {};
  int total = 0;
  for (int c = 0; c < 4; ++c) {
    list_->SetColumnWidth(c, wxLIST_AUTOSIZE);
    widths[c] = std::max(list_->GetColumnWidth(c), header_width[c]);
    total += widths[c];
  }
  list_->DeleteColumn(4);
  const int scrollbar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_);
  list_->SetMinSize(wxSize(std::min(total + scrollbar + FromDIP(4), FromDIP(480)),
                           list_->GetMinSize().y));
  std::copy(std::begin(widths), std::end(widths), natural_width_);
  fit_columns();
  list_->Refresh();
}

// A folder too long for the list gives way, so that the user and the stage stay in sight.
void WizardPage_Intro::fit_columns() {
  if (natural_width_[1] == 0) return;
  const bool scrolls = list_->GetItemCount() > list_->GetCountPerPage();
  const int room =
      list_->GetClientSize().x - (scrolls ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_) : 0);
  if (room <= 0) return;  // not laid out yet
  int total = 0;
  for (int width : natural_width_) total += width;
  int directory = natural_width_[1];
  if (total > room) directory = std::max(directory_header_width_, directory - (total - room));
  for (int c = 0; c < 4; ++c) list_->SetColumnWidth(c, c == 1 ? directory : natural_width_[c]);
  // Shortened in the middle, so that the folder's own name at the end stays readable.
  const int text_room = directory - FromDIP(12);
  wxClientDC dc(list_);
  dc.SetFont(list_->GetFont());
  for (long i = 0; i < list_->GetItemCount(); ++i) {
    const wxString whole = ui_text(core_.rows()[static_cast<size_t>(list_->GetItemData(i))].directory);
    const wxString shown = directory < natural_width_[1]
                               ? wxControl::Ellipsize(whole, dc, wxELLIPSIZE_MIDDLE, text_room)
                               : whole;
    if (list_->GetItemText(i, 1) != shown) list_->SetItem(i, 1, shown);
  }
}

// Takes the pointer by reference so that the member itself becomes null. A second call for the
// same choice does nothing, as when the constructor has removed configure_ and on_changed() asks
// for it again.
void WizardPage_Intro::remove_choice(wxRadioButton*& radio) {
  if (!radio) return;
  radio->Destroy();
  radio = nullptr;
}
