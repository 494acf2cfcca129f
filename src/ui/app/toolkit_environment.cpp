#include "ui/app/toolkit_environment.h"

#include "platform/environment.h"

void prepare_toolkit_environment() {
  // No window of the installer draws with OpenGL; without this GTK loads and sets up the GL
  // driver before the first window (a few hundred milliseconds with a software renderer).
  tv::set_environment_default("GDK_GL", "disable");
  // Scroll bars that are there whenever a text goes on beyond its box (the licence, the
  // review summary), not overlay indicators that show only under a moving pointer: a new
  // user must see that there is more to read.
  tv::set_environment_default("GTK_OVERLAY_SCROLLING", "0");
}
