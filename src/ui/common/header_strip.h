#pragma once
// The white strip at the top of a page: its title, its subtitle and the package's header
// motif (the package's image 2, when it is in use).
#include <string>

#include <wx/panel.h>

class wxBoxSizer;
class wxStaticText;
class wxStaticBitmap;

namespace tv {
class PackageInfo;
}

class Wizard_Intro_Panel : public wxPanel {
 public:
  Wizard_Intro_Panel(wxWindow* parent, const tv::PackageInfo& package);
  void set_texts(const std::string& title, const std::string& subtitle);

  wxString title() const;
  wxString subtitle() const;
  bool has_picture() const;

 private:
  wxStaticText* title_;
  wxStaticText* subtitle_;
  wxStaticBitmap* picture_ = nullptr;
};

// A page's layout panel: the header strip on top of a column that the page fills with its
// controls, then hands to finish_page_panel, which lets the panel fill the page.
struct PagePanel {
  wxPanel* panel = nullptr;
  wxBoxSizer* column = nullptr;
  Wizard_Intro_Panel* header = nullptr;
};
PagePanel make_page_panel(wxWindow* page, wxWindowID id, const tv::PackageInfo& package,
                          const std::string& title, const std::string& subtitle);
void finish_page_panel(wxWindow* page, const PagePanel& panel);
