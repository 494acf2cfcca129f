#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace tv {

bool load_dynamic_library(const std::string& path) {
    // The handle is dropped on purpose: plug-ins stay loaded until the process ends.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;
}

bool dynamic_library_loaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    dlclose(h);  // balances the NOLOAD reference only
    return true;
}

}  // namespace tv
