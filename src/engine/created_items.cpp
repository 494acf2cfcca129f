/*
 * Keeps the created items in the order their paths were first added, with the path as the only
 * key: adding a listed path again overwrites its entry in place, so it keeps its position.
 */
#include "engine/created_items.h"

#include <algorithm>

namespace tv {

void CreatedItems::add(const CreatedItem& item) {
  auto it = std::find_if(items_.begin(), items_.end(),
                         [&](const CreatedItem& i) { return i.path == item.path; });
  if (it != items_.end())
    *it = item;
  else
    items_.push_back(item);
}

bool CreatedItems::remove(const std::string& path) {
  return std::erase_if(items_, [&](const CreatedItem& i) { return i.path == path; }) > 0;
}

bool CreatedItems::contains(const std::string& path) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const CreatedItem& i) { return i.path == path; });
}

}  // namespace tv
