/*
 * Keeps the switches as atomics, so a flag can be read or swapped from any thread without a lock,
 * and the stop check as thread-local values, so installing one leaves other threads alone.
 */
#include "transfer/transfer_switches.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace tv {
namespace {
std::atomic<bool> g_active{false};  // passive by default
std::atomic<bool> g_chmod_quoting{true};
std::once_flag g_init_once;
std::atomic<bool> g_initialised{false};
}  // namespace

bool SetActiveMode(bool active) { return g_active.exchange(active); }

bool GetActiveMode() { return g_active.load(); }

bool SetChmodQuoting(bool quoted) { return g_chmod_quoting.exchange(quoted); }

bool GetChmodQuoting() { return g_chmod_quoting.load(); }

void transfer_global_init() {
    std::call_once(g_init_once, [] {
        // A failed attempt leaves the flag false and is not repeated, because call_once counts a
        // normal return as done.
        if (curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK) g_initialised = true;
    });
}

void transfer_global_cleanup() {
    // The exchange lets at most one caller clean up.
    if (g_initialised.exchange(false)) curl_global_cleanup();
}

namespace {
thread_local StopCheck t_stop_check = nullptr;
thread_local const void* t_stop_owner = nullptr;
}  // namespace

void set_thread_stop_check(StopCheck check, const void* owner) {
    t_stop_check = check;
    t_stop_owner = owner;
}

bool thread_stop_requested() { return t_stop_check && t_stop_check(t_stop_owner); }

}  // namespace tv
