/*
 * Makes an icon from the compiled-in XPM picture on each call.
 */
#include "ui/common/window_icon.h"

#include "ui/common/pictures/driver_icon.xpm"

wxIcon driver_icon() { return wxIcon(driver_icon_xpm); }
