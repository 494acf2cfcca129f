#include "platform/translate.h"

#include <atomic>

namespace tv {
namespace {
// Set once at start-up, read from worker threads afterwards.
std::atomic<Translator> g_translator{nullptr};
}  // namespace

void set_translator(Translator translate) { g_translator.store(translate); }

std::string tr(const std::string& text) {
  Translator translate = g_translator.load();
  return translate ? translate(text) : text;
}

}  // namespace tv
