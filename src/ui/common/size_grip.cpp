/*
 * Draws a small dotted grip and turns a drag on it into a new size for the top-level window around
 * it. The press stores the pointer and window size, each move works from those two, and holding
 * the mouse capture is what marks a drag as under way.
 */
#include "ui/common/size_grip.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

SizeGrip::SizeGrip(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(12, 12), wxBORDER_NONE) {
  SetName("size_grip");
  SetMinSize(wxSize(12, 12));
  SetCursor(wxCursor(wxCURSOR_SIZENWSE));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &SizeGrip::on_paint, this);
  Bind(wxEVT_LEFT_DOWN, &SizeGrip::on_down, this);
  Bind(wxEVT_MOTION, &SizeGrip::on_move, this);
  Bind(wxEVT_LEFT_UP, &SizeGrip::on_up, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &SizeGrip::on_lost, this);
}

void SizeGrip::on_paint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  // Three diagonal rows of dots, as on most desktops' grips.
  const wxSize s = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i <= row; ++i) {
      // In a 12 x 12 grip, row 2 has its dots centred at (1, 9), (5, 5) and (9, 1), and row 0 has
      // one at (9, 9).
      const int x = s.x - 3 - 4 * (row - i);
      const int y = s.y - 3 - 4 * i;
      dc.DrawRectangle(x - 1, y - 1, 2, 2);
    }
}

void SizeGrip::on_down(wxMouseEvent& e) {
  wxWindow* top = wxGetTopLevelParent(this);
  if (!top) return;
  start_pointer_ = ClientToScreen(e.GetPosition());
  start_size_ = top->GetSize();
  CaptureMouse();
}

void SizeGrip::on_move(wxMouseEvent& e) {
  if (!HasCapture()) return;
  wxWindow* top = wxGetTopLevelParent(this);
  const wxPoint now = ClientToScreen(e.GetPosition());
  // Screen coordinates are needed because the grip moves with the corner. From 400 x 300, a
  // pointer 30 right and 10 up gives 430 x 290.
  wxSize size = start_size_ + wxSize(now.x - start_pointer_.x, now.y - start_pointer_.y);
  size.IncTo(top->GetMinSize());
  top->SetSize(size);
}

void SizeGrip::on_up(wxMouseEvent&) {
  if (HasCapture()) ReleaseMouse();
}

// The capture is already gone here, so on_move ignores further motion; wx expects a capturing
// window to handle this event.
void SizeGrip::on_lost(wxMouseCaptureLostEvent&) {}
