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

// One holder's share of the busy cursor: hold and release pair up whatever the order of
// calls, so a page that releases on every showing never ends someone else's begin.
class BusyCursorHold {
 public:
  BusyCursorHold(wxWindow* wizard, wxWindow* page) : cursor_(wizard, page) {}
  ~BusyCursorHold() { release(); }
  void hold() {
    if (held_) return;
    held_ = true;
    cursor_.begin();
  }
  void release() {
    if (!held_) return;
    held_ = false;
    cursor_.end();
  }
  bool held() const { return held_; }

 private:
  BusyCursor cursor_;
  bool held_ = false;
};
