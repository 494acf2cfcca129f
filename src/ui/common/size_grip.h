#pragma once
// A 12 x 12 grip for the bottom right corner of a resizable dialog: it shows the diagonal
// resize cursor, and dragging it resizes the window it sits in.
#include <wx/window.h>

class SizeGrip : public wxWindow {
 public:
  SizeGrip(wxWindow* parent, wxWindowID id);

 private:
  void on_paint(wxPaintEvent&);
  void on_down(wxMouseEvent&);
  void on_move(wxMouseEvent&);
  void on_up(wxMouseEvent&);
  void on_lost(wxMouseCaptureLostEvent&);

  wxPoint start_pointer_;
  wxSize start_size_;
};
