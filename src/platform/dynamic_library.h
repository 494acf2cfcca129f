#pragma once
// Loading a plug-in library into the process for good (it is never unloaded): dlopen, or
// LoadLibraryExW on Windows.
#include <string>

namespace tv {

// True when the library was loaded (or already was).
bool load_dynamic_library(const std::string& path);

// Whether a library of that path is loaded in this process now; asking neither loads it nor
// holds it (RTLD_NOLOAD; GetModuleHandleExW without taking a reference).
bool dynamic_library_loaded(const std::string& path);

}  // namespace tv
