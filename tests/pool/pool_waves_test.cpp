// Wave planning of delete and permissions jobs: children before their folders.
#include <gtest/gtest.h>

#include "engine/pool/upload_pool_item.h"

namespace tv {
namespace {

std::vector<WorkItem> items_of(const std::vector<std::string>& paths) {
  std::vector<WorkItem> items;
  for (const auto& p : paths) {
    WorkItem w;
    w.path = p;
    items.push_back(w);
  }
  return items;
}

TEST(PoolWaves, PlansByPathPrefix) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<int> waves;
  };
  const Case cases[] = {
      {{"a/", "a/b/", "a/b/c.php"}, {2, 1, 0}},
      {{"a/b/c.php", "a/b/", "a/"}, {0, 1, 2}},
      // A folder that only looks like a substring of another path waits for nothing.
      {{"a/", "ba/x"}, {0, 0}},
      // A file name that starts like another never makes anything wait.
      {{"a/x", "a/x.bak", "a/"}, {0, 0, 1}},
      // Without the middle folder in the list, the outer one still comes after the file.
      {{"a/", "a/b/c/d.php"}, {1, 0}},
      // Two entries for one folder do not hold each other back.
      {{"a/", "a/", "a/f"}, {1, 1, 0}},
      {{"ab/", "a/", "a/f", "ab/g/"}, {1, 1, 0, 0}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_waves(items_of(c.paths)), c.waves);
}

TEST(PoolWaves, LargePackageEveryFolderAfterEverythingBelowIt) {
  // 20,000 items in 2,000 folders, three levels deep.
  std::vector<std::string> paths;
  for (int a = 0; a < 20; ++a) {
    paths.push_back("pkg/d" + std::to_string(a) + "/");
    for (int b = 0; b < 99; ++b) {
      const std::string folder = "pkg/d" + std::to_string(a) + "/s" + std::to_string(b) + "/";
      paths.push_back(folder);
      for (int f = 0; f < 9; ++f) paths.push_back(folder + "f" + std::to_string(f) + ".php");
    }
  }
  paths.push_back("pkg/");
  const auto items = items_of(paths);
  const auto waves = plan_waves(items);
  ASSERT_EQ(waves.size(), items.size());
  EXPECT_EQ(waves.back(), 3);
  // Spot checks against the definition, for a sample of folders.
  for (size_t i = 0; i < items.size(); i += 97) {
    if (!items[i].is_folder()) {
      EXPECT_EQ(waves[i], 0);
      continue;
    }
    for (size_t j = 0; j < items.size(); ++j)
      if (j != i && items[j].path.rfind(items[i].path, 0) == 0 &&
          items[j].path != items[i].path) {
        ASSERT_LT(waves[j], waves[i]) << items[i].path << " " << items[j].path;
      }
  }
}

}  // namespace
}  // namespace tv
