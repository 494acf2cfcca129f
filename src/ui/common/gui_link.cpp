#include "ui/common/gui_link.h"

#include <wx/app.h>

void GuiLink::Handle::post(std::function<void()> call) const {
  // The program waits for its workers before the application object goes.
  if (!wxTheApp) return;
  wxTheApp->CallAfter([alive = alive_, call = std::move(call)] {
    if (alive.lock()) call();
  });
}

std::function<void()> GuiLink::poster(std::function<void()> call) const {
  return [handle = handle(), call = std::move(call)] { handle.post(call); };
}
