#include <algorithm>
#include <numeric>

#include "engine/pool/upload_pool_item.h"

namespace tv {

std::vector<int> plan_waves(const std::vector<WorkItem>& items) {
  const std::size_t n = items.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return items[a].path < items[b].path;
  });
  // Everything that starts with a folder's path sorts right after it: walking backwards,
  // the items below a folder already have their waves when the folder is reached.
  std::vector<int> wave(n, 0);
  for (std::size_t pos = n; pos-- > 0;) {
    const WorkItem& item = items[order[pos]];
    if (!item.is_folder()) continue;
    int below = -1;
    for (std::size_t q = pos + 1; q < n; ++q) {
      const std::string& p = items[order[q]].path;
      if (p.compare(0, item.path.size(), item.path) != 0) break;
      if (p.size() != item.path.size()) below = std::max(below, wave[order[q]]);
    }
    wave[order[pos]] = below + 1;
  }
  return wave;
}

}  // namespace tv
