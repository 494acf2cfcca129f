#pragma once
// What the engine made on the target, each item with the settings it was made under, so that
// the tidy and the removal take it away from where it was made.
#include <semaphore>
#include <string>
#include <vector>

#include "state/install_settings.h"

namespace tv {

struct CreatedItem {
  SettingsSnapshot settings;
  std::string path;  // relative to the FTP folder (remote) or the local folder (local)
  bool temporary = false;
  bool created = true;
};

// Tasks add to the lists while a page may read them: every call takes the list's lock, and
// readers get a copy.
class CreatedItems {
 public:
  // Adding a path that is listed replaces that entry.
  void add(const CreatedItem& item);
  // Removes the entry with that path; false when none is listed.
  bool remove(const std::string& path);
  bool contains(const std::string& path) const;
  std::vector<CreatedItem> items() const;
  size_t size() const;
  void clear();

 private:
  mutable std::counting_semaphore<1> lock_{1};
  std::vector<CreatedItem> items_;
};

}  // namespace tv
