#pragma once
// A compiled gettext catalog (.mo): the translations of one language, looked up by their
// original text. Read whole at start-up; a file that is not a sound catalog loads nothing.
#include <string>
#include <unordered_map>

namespace tv {

class MessageCatalog {
 public:
  // False (and nothing loaded) when the file is missing or not a sound catalog.
  bool load(const std::string& path);
  bool empty() const { return entries_.empty(); }
  // The translation, or nullptr when the catalog has none (or an empty one).
  const std::string* find(const std::string& original) const;

 private:
  std::unordered_map<std::string, std::string> entries_;
};

// The catalog's texts become the core's tr(); an empty catalog restores pass-through.
void use_catalog(MessageCatalog catalog);

}  // namespace tv
