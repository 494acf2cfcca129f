#pragma once
// The package's picture on the intro page (and later the done page): the package's image 1,
// 164 x 314, with the package name and version drawn on it unless the picture has them already.
#include <wx/bitmap.h>
#include <wx/font.h>

namespace tv {
class PackageInfo;
}

inline constexpr int kPackagePictureWidth = 164;
inline constexpr int kPackagePictureHeight = 314;

// The package's image `key` (1 the side picture, 2 the header motif) as it is; invalid when it
// is not in use or is no PNG.
wxBitmap package_image(const tv::PackageInfo& package, int key);

// Invalid when the package's image 1 is not in use or is no PNG.
wxBitmap package_picture(const tv::PackageInfo& package, const wxFont& page_font);

class wxPanel;
class wxSizer;
class wxWindow;
// The intro and done pages' layout: the picture (or its empty place) on the left, and a white
// panel `panel_id` beside it, which is returned for the page's texts.
wxPanel* add_picture_and_white_panel(wxWindow* page, wxSizer* row, const tv::PackageInfo& package,
                                     int panel_id);
