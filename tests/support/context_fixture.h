#pragma once
// The one way engine tests open a built package as the driver does: its section table and an
// install context over it.
#include <functional>
#include <memory>
#include <string>

#include "engine/run/install_context.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "support/package_fixture.h"
#include "support/recording_listener.h"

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

// Starts a task (`start` returns whether it did) and waits until no task runs; true when the
// listener got one more report starting with `done` (e.g. "done 1") than it had before.
inline bool run_task_to_end(InstallContext& ctx, const RecordingEngineListener& listener,
                            const std::string& done, const std::function<bool()>& start) {
  const size_t before = listener.count(done);
  if (!start()) return false;
  if (!wait_until([&] { return ctx.tasks().running_tasks() == 0; }, 60)) return false;
  return listener.count(done) > before;
}

// The run's log so far.
inline std::string log_text(InstallContext& ctx) {
  std::string out;
  ctx.log().read_all(out);
  return out;
}

}  // namespace tv::test
