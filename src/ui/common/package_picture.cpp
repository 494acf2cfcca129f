/*
 * Decodes the package's PNG images and lays out a page around the first. package_picture paints
 * the centred name and version into the bitmap from package_image, and add_picture_and_white_panel
 * sets the result beside a white panel. An invalid bitmap stands for an unusable image all the way
 * up to the layout, which then keeps the same space empty.
 */
#include "ui/common/package_picture.h"

#include <wx/dcmemory.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "engine/pages/intro.h"
#include "package/package_info.h"
#include "ui/common/ui_text.h"

wxBitmap package_image(const tv::PackageInfo& package, int key) {
  const tv::PackageImage image = package.image(key);
  if (!image.use || image.png.empty()) return {};
  wxMemoryInputStream in(image.png.data(), image.png.size());
  wxImage decoded;
  // Decoding needs wxWidgets' PNG handler, which run_driver registers before any window is made.
  if (!decoded.LoadFile(in, wxBITMAP_TYPE_PNG)) return {};
  return wxBitmap(decoded);
}

wxBitmap package_picture(const tv::PackageInfo& package, const wxFont& page_font) {
  wxBitmap picture = package_image(package, 1);
  if (!picture.IsOk() || package.intro_picture_has_text) return picture;

  wxMemoryDC dc(picture);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxString name = ui_text(package.package_name);
  wxFont font = page_font;
  const int size = tv::fit_name_point_size([&](int points) {
    font.SetPointSize(points);
    dc.SetFont(font);
    return dc.GetTextExtent(name).GetWidth();
  });
  // Measuring changed the font with each size tried, so the chosen size is set again before
  // drawing.
  font.SetPointSize(size);
  dc.SetFont(font);
  dc.SetTextForeground(*wxBLACK);
  // Centred by the width in the font now set: a name 100 pixels wide starts at (164 - 100) / 2 =
  // 32.
  dc.DrawText(name, (kPackagePictureWidth - dc.GetTextExtent(name).GetWidth()) / 2, 20);

  const wxString version = ui_text(package.product_version);
  dc.SetFont(wxFontInfo(15).Bold());
  dc.SetTextForeground(wxColour(160, 160, 160));
  dc.DrawText(version, (kPackagePictureWidth - dc.GetTextExtent(version).GetWidth()) / 2, 60);
  // The bitmap must leave the DC before it is returned, since one still selected cannot be used
  // reliably elsewhere.
  dc.SelectObject(wxNullBitmap);
  return picture;
}

wxPanel* add_picture_and_white_panel(wxWindow* page, wxSizer* row, const tv::PackageInfo& package,
                                     int panel_id) {
  const wxBitmap picture = package_picture(package, page->GetFont());
  if (picture.IsOk())
    row->Add(new wxStaticBitmap(page, wxID_STATIC, picture, wxDefaultPosition,
                                wxSize(kPackagePictureWidth, kPackagePictureHeight)));
  else
    row->Add(kPackagePictureWidth, kPackagePictureHeight);
  auto* panel = new wxPanel(page, panel_id, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxNO_BORDER);
  panel->SetBackgroundColour(*wxWHITE);
  row->Add(panel, 1, wxEXPAND | wxALL, page->FromDIP(5));
  return panel;
}
