#include "state/ftp_mode.h"

#include <atomic>

namespace tv {
namespace {
std::atomic<bool> g_active{false};  // passive by default
}
void set_active_mode(bool active) { g_active.store(active); }
bool active_mode() { return g_active.load(); }
}  // namespace tv
