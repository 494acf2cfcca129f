/*
 * Builds the window icon from XPM data compiled into the program.
 */
#include "wizard/window_icon.h"

#include "res/driver_icon.xpm"

wxIcon driver_icon() { return wxIcon(driver_icon_xpm); }
