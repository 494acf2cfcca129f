#pragma once
// The title-bar icon of the driver's windows, built into the program.
#include <wx/icon.h>

wxIcon driver_icon();
