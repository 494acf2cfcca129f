/*
 * Builds the frame of a page: a panel whose column starts with the white strip. make_page_panel
 * creates the three parts, the caller adds its controls to the column, and finish_page_panel
 * attaches the sizers. Until that last call the column belongs to no window, so it neither lays
 * anything out nor is freed with the page.
 */
#include "ui/common/header_strip.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "package/package_info.h"
#include "platform/translate.h"
#include "ui/common/package_picture.h"
#include "ui/common/ui_text.h"

Wizard_Intro_Panel::Wizard_Intro_Panel(wxWindow* parent, const tv::PackageInfo& package)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER) {
  SetBackgroundColour(*wxWHITE);
  // Both texts are only initial ones; make_page_panel replaces them at once through set_texts.
  title_ = new wxStaticText(this, wxID_STATIC, plain_label(tv::tr("License Agreement")));
  title_->SetBackgroundColour(*wxWHITE);
  title_->SetFont(title_->GetFont().Bold());
  subtitle_ = new wxStaticText(
      this, wxID_STATIC, plain_label(tv::tr("Please read the following information before continuing.")));
  subtitle_->SetBackgroundColour(*wxWHITE);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(title_, 0, wxTOP | wxLEFT | wxRIGHT, FromDIP(10));
  column->Add(FromDIP(5), FromDIP(5));
  // With the row's own border of 5, the subtitle starts 35 units from the strip's left edge and
  // the title 15, which indents it by 20.
  column->Add(subtitle_, 0, wxLEFT, FromDIP(30));
  column->Add(FromDIP(5), FromDIP(10));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(column, 1, wxLEFT | wxRIGHT, FromDIP(5));
  // Without a usable image picture_ stays null and the texts take the whole row.
  const wxBitmap motif = package_image(package, 2);
  if (motif.IsOk()) {
    picture_ = new wxStaticBitmap(this, wxID_STATIC, motif);
    row->Add(picture_, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(5));
  }
  SetSizer(row);
}

void Wizard_Intro_Panel::set_texts(const std::string& title, const std::string& subtitle) {
  title_->SetLabelText(ui_text(title));
  subtitle_->SetLabelText(ui_text(subtitle));
  // New texts can need more or less room, so the sizers run again.
  Layout();
}

wxString Wizard_Intro_Panel::title() const { return title_->GetLabelText(); }
wxString Wizard_Intro_Panel::subtitle() const { return subtitle_->GetLabelText(); }
bool Wizard_Intro_Panel::has_picture() const { return picture_ != nullptr; }

PagePanel make_page_panel(wxWindow* page, wxWindowID id, const tv::PackageInfo& package,
                          const std::string& title, const std::string& subtitle) {
  PagePanel p;
  p.panel = new wxPanel(page, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
  p.column = new wxBoxSizer(wxVERTICAL);
  p.header = new Wizard_Intro_Panel(p.panel, package);
  p.header->set_texts(title, subtitle);
  p.column->Add(p.header, 0, wxEXPAND);
  return p;
}

void finish_page_panel(wxWindow* page, const PagePanel& p) {
  p.panel->SetSizer(p.column);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(p.panel, 1, wxEXPAND);
  page->SetSizer(sizer);
}
