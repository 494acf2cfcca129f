#include "ui/wizard/review_page.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "engine/pages/review.h"
#include "engine/unpack/upload_way.h"
#include "platform/translate.h"
#include "ui/common/header_strip.h"
#include "ui/common/ui_text.h"

using tv::tr;

namespace {

enum { kPanelId = 10050, kSummaryId = 10049 };

// Tab stops are given in tenths of a millimetre; the toolkit turns them into pixels with the
// screen's size, and so does this, rounding up.
int tenths_of_mm(int pixels) {
  const wxSize px = wxGetDisplaySize();
  const wxSize mm = wxGetDisplaySizeMM();
  if (px.x <= 0 || mm.x <= 0) return pixels * 254 / 96;  // as at 96 dots per inch
  return int((int64_t(pixels) * mm.x * 10 + px.x - 1) / px.x);
}

}  // namespace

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
                            FromDIP(wxSize(100, 80)), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxTE_RICH2);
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
  const tv::UploadWay way = tv::planned_upload_way(ctx);
  summary_->ChangeValue(ui_text(tv::review_summary(ctx.settings(), ctx.caps, &way)));
  line_up_values();
  summary_->SetInsertionPoint(0);
  wxButton* next = wizard_->next_button();
  next->SetLabel(ui_text(tr("Install")));
  next->Enable();
  wizard_->cancel_button()->Enable();
  wizard_->refresh_back();
}

// The text keeps its tabs (the translations choose how many follow a label); each line gets
// tab stops of its own so that its last tab ends in the one column of the values. (Windows
// keeps styles only in a rich text control, hence wxTE_RICH2.)
void WizardPage_Review::line_up_values() {
  const wxArrayString lines = wxSplit(summary_->GetValue(), '\n', '\0');
  std::vector<tv::SummaryColumns> columns;
  int widest = 0;
  for (const wxString& line : lines) {
    columns.push_back(tv::summary_columns(core_text(line)));
    if (!columns.back().label.empty())
      widest = std::max(widest, summary_->GetTextExtent(ui_text(columns.back().label)).x);
  }
  const int indent = FromDIP(16);
  const int values_at = indent + widest + FromDIP(16);
  wxFont bold = summary_->GetFont();
  bold.MakeBold();
  long start = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const long end = start + long(lines[i].length());
    const tv::SummaryColumns& c = columns[i];
    wxArrayInt stops;
    stops.Add(tenths_of_mm(indent));
    if (!c.label.empty()) {
      // The tabs but the last land between the label and the values.
      const int label_end = indent + summary_->GetTextExtent(ui_text(c.label)).x;
      for (int tab = 1; tab < c.tabs_before_value; ++tab)
        stops.Add(tenths_of_mm(label_end + (values_at - label_end) * tab / c.tabs_before_value));
      stops.Add(tenths_of_mm(values_at));
    }
    wxTextAttr style;
    style.SetTabs(stops);
    // A heading (a line that starts without a tab) stands out from its values.
    if (!lines[i].empty() && lines[i][0] != '\t') style.SetFont(bold);
    if (end > start) summary_->SetStyle(start, end, style);
    start = end + 1;
  }
}
