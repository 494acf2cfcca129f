#pragma once
// The one way engine tests open a built package as the driver does: its section table and an
// install context over it.
#include <memory>

#include "engine/run/install_context.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "support/package_fixture.h"

namespace tv::test {

// Opens pkg's installer (built already): the table, then a context of version 1.0 whose log
// goes into pkg's root. False, with no context, when the section table does not open.
inline bool open_context(const PackageDir& pkg, PackageInfo& info,
                         std::unique_ptr<SectionTable>& table,
                         std::unique_ptr<InstallContext>& ctx) {
  table = std::make_unique<SectionTable>(pkg.installer());
  if (!table->open()) return false;
  ctx = std::make_unique<InstallContext>(info, *table, pkg.driver, pkg.installer(), "1", "0", "");
  return true;
}

// The same, held by value for a test that uses the context directly; `opened` says whether the
// section table opened (the context is made either way, as the driver would not).
struct OpenedRun {
  explicit OpenedRun(const PackageDir& pkg)
      : table(pkg.installer()), opened(table.open()),
        ctx(info, table, pkg.driver, pkg.installer(), "1", "0", "") {}
  SectionTable table;
  bool opened;
  PackageInfo info;
  InstallContext ctx;
};

}  // namespace tv::test
