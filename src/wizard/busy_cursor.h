#pragma once
// The hourglass over the wizard and one page while something runs behind them. Begins nest
// across the process: only the first saves and replaces the two windows' cursors, only the
// last end puts them back, and an end without a begin does nothing.
#include <wx/cursor.h>
#include <wx/weakref.h>
#include <wx/window.h>

class BusyCursor {
 public:
  BusyCursor(wxWindow* wizard, wxWindow* page) : wizard_(wizard), page_(page) {}
  void set_page(wxWindow* page) { page_ = page; }

  void begin();
  void end();
  static int depth();

 private:
  wxWeakRef<wxWindow> wizard_, page_;
  wxCursor saved_wizard_, saved_page_;
};
