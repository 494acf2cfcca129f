/*
 * Swaps the wait cursor in and out on a process-wide depth count.
 */
#include "ui/common/busy_cursor.h"

namespace {
// Only the GUI thread touches it.
int g_depth = 0;
}  // namespace

int BusyCursor::depth() { return g_depth; }

void BusyCursor::begin() {
  if (g_depth++ > 0) return;
  const wxCursor wait(wxCURSOR_WAIT);
  if (wizard_) {
    saved_wizard_ = wizard_->GetCursor();
    wizard_->SetCursor(wait);
  }
  if (page_) {
    saved_page_ = page_->GetCursor();
    page_->SetCursor(wait);
  }
}

void BusyCursor::end() {
  if (g_depth == 0 || --g_depth > 0) return;
  // The weak reference is null once its window is destroyed, so a window that went away meanwhile
  // is skipped.
  if (wizard_) wizard_->SetCursor(saved_wizard_);
  if (page_) page_->SetCursor(saved_page_);
}
