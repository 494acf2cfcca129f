/*
 * Keeps two lists that several threads may use: created items, at most one for each path and FTP
 * folder together, and names of server files, where duplicates may stand. Each method holds its
 * list's semaphore until it returns. The semaphore has one permit and is not recursive, so a
 * method that called another on the same object would block itself.
 */
#include "engine/model/created_items.h"

#include <algorithm>

#include "platform/sem_guard.h"

namespace tv {

namespace {

// Paths are relative to the item's own FTP folder, which the account check's items leave out.
bool same_place(const CreatedItem& a, const CreatedItem& b) {
  // "index.php" made under two different FTP folders counts as two items.
  return a.path == b.path && a.settings.ftp_dir == b.settings.ftp_dir;
}

}  // namespace

void CreatedItems::add(const CreatedItem& item) {
  SemGuard hold(lock_);
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const CreatedItem& i) { return same_place(i, item); });
  // The whole item is replaced, settings and flags included, but it keeps its position in the
  // list.
  if (it != items_.end())
    *it = item;
  else
    items_.push_back(item);
}

bool CreatedItems::remove(const std::string& path) {
  SemGuard hold(lock_);
  // Goes by path alone, so it can remove several items made under different FTP folders.
  return std::erase_if(items_, [&](const CreatedItem& i) { return i.path == path; }) > 0;
}

bool CreatedItems::remove(const CreatedItem& item) {
  SemGuard hold(lock_);
  return std::erase_if(items_, [&](const CreatedItem& i) { return same_place(i, item); }) > 0;
}

bool CreatedItems::contains(const std::string& path) const {
  SemGuard hold(lock_);
  return std::any_of(items_.begin(), items_.end(),
                     [&](const CreatedItem& i) { return i.path == path; });
}

std::vector<CreatedItem> CreatedItems::items() const {
  SemGuard hold(lock_);
  return items_;
}

size_t CreatedItems::size() const {
  SemGuard hold(lock_);
  return items_.size();
}

void CreatedItems::clear() {
  SemGuard hold(lock_);
  items_.clear();
}

void ServerPaths::add(const std::string& name) {
  SemGuard hold(lock_);
  names_.push_back(name);
}

void ServerPaths::remove(const std::vector<std::string>& names) {
  SemGuard hold(lock_);
  // Takes off one occurrence for each name given: with "x" listed twice, removing {"x"} leaves
  // one. A name added again after the caller took its copy therefore stays listed.
  for (const std::string& name : names)
    if (auto it = std::find(names_.begin(), names_.end(), name); it != names_.end()) names_.erase(it);
}

std::vector<std::string> ServerPaths::items() const {
  SemGuard hold(lock_);
  return names_;
}

bool ServerPaths::empty() const {
  SemGuard hold(lock_);
  return names_.empty();
}

void ServerPaths::clear() {
  SemGuard hold(lock_);
  names_.clear();
}

}  // namespace tv
