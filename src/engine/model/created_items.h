#pragma once
// What the engine made on the target, each item with the settings it was made under, so that
// the tidy and the removal take it away from where it was made.
#include "platform/counting_semaphore.h"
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
  // Removes the entry made at that item's place.
  bool remove(const CreatedItem& item);
  bool contains(const std::string& path) const;
  std::vector<CreatedItem> items() const;
  size_t size() const;
  void clear();

 private:
  mutable tv::counting_semaphore<1> lock_{1};
  std::vector<CreatedItem> items_;
};

// Names of files the setup script made in the work folder's tmp folder, which only it can
// delete. Guarded like the lists above.
class ServerPaths {
 public:
  void add(const std::string& name);
  // Takes these names off the list (they have been sent for deletion).
  void remove(const std::vector<std::string>& names);
  std::vector<std::string> items() const;
  bool empty() const;
  void clear();

 private:
  mutable tv::counting_semaphore<1> lock_{1};
  std::vector<std::string> names_;
};

}  // namespace tv
