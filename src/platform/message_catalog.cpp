#include "platform/message_catalog.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/translate.h"

namespace tv {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr size_t kMaxCatalog = 16 << 20;  // far beyond any real catalog

// Reads a 32-bit word in the byte order the magic number told.
uint32_t word(const std::vector<char>& b, size_t at, bool swap) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return swap ? __builtin_bswap32(v) : v;
}

}  // namespace

bool MessageCatalog::load(const std::string& path) {
  entries_.clear();
  const std::optional<std::uint64_t> size = file_size(path);
  std::string whole;
  if (!size || *size > kMaxCatalog || !read_whole_file(path, whole) || whole.size() > kMaxCatalog) return false;
  const std::vector<char> b(whole.begin(), whole.end());
  if (b.size() < 28) return false;
  uint32_t magic;
  std::memcpy(&magic, b.data(), 4);
  const bool swap = magic != kMagic;
  if (swap && __builtin_bswap32(magic) != kMagic) return false;
  const uint64_t count = word(b, 8, swap), originals = word(b, 12, swap), translations = word(b, 16, swap);
  if (originals + count * 8 > b.size() || translations + count * 8 > b.size()) return false;
  // Every offset and length is checked against the file: a catalog comes from the package.
  auto text = [&](uint64_t table, uint64_t i, std::string& out) {
    const uint64_t len = word(b, size_t(table + i * 8), swap), at = word(b, size_t(table + i * 8 + 4), swap);
    if (at + len > b.size()) return false;
    out.assign(b.data() + at, size_t(len));
    return true;
  };
  std::unordered_map<std::string, std::string> entries;
  for (uint64_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!text(originals, i, original) || !text(translations, i, translation)) return false;
    // Plural forms keep their first form; the header (empty original) is not a text.
    if (original.empty()) continue;
    original = original.substr(0, original.find('\0'));
    translation = translation.substr(0, translation.find('\0'));
    if (!translation.empty()) entries.emplace(std::move(original), std::move(translation));
  }
  entries_ = std::move(entries);
  return true;
}

const std::string* MessageCatalog::find(const std::string& original) const {
  auto it = entries_.find(original);
  return it == entries_.end() ? nullptr : &it->second;
}

namespace {
// Set once at start-up, before any worker thread exists; read-only afterwards.
std::unique_ptr<MessageCatalog> g_catalog;

std::string catalog_lookup(const std::string& text) {
  const std::string* found = g_catalog ? g_catalog->find(text) : nullptr;
  return found ? *found : text;
}
}  // namespace

void use_catalog(MessageCatalog catalog) {
  if (catalog.empty()) {
    set_translator(nullptr);
    g_catalog.reset();
    return;
  }
  g_catalog = std::make_unique<MessageCatalog>(std::move(catalog));
  set_translator(catalog_lookup);
}

}  // namespace tv
