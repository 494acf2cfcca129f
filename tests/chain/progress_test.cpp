// The progress figures: amounts, gauges, speed and time texts, stalls, and the status texts.
#include <gtest/gtest.h>

#include "engine/model/engine_codes.h"
#include "engine/chain/installation_chain_progress.h"

namespace tv {
namespace {

TEST(ProgressFigures, AmountLines) {
  struct Case { int64_t done, size; int gauge; const char* text; };
  const Case cases[] = {
      {250, 500, 500, "250 bytes of 500 bytes (50%)"},
      {0, 0, 0, "0 bytes of 0 bytes (0%)"},
      {1023, 1023, 1000, "1023 bytes of 1023 bytes (100%)"},
      {1024, 2048, 500, "1KB of 2KB (50%)"},
      {3LL << 40, 4LL << 40, 750, "3221225472KB of 4294967296KB (75%)"},
  };
  for (const auto& c : cases) EXPECT_EQ(amount_line(c.done, c.size, c.gauge), c.text);
}

TEST(ProgressFigures, PerMilleAndClock) {
  EXPECT_EQ(per_mille(1, 3), 333);
  EXPECT_EQ(per_mille(5, 0), 0);
  EXPECT_EQ(per_mille(7, 7), 1000);
  // Large sizes must not overflow the multiply.
  EXPECT_EQ(per_mille(INT64_MAX / 2, INT64_MAX), 499);
  EXPECT_EQ(minutes_seconds(0), "00:00");
  EXPECT_EQ(minutes_seconds(75), "01:15");
  EXPECT_EQ(minutes_seconds(-4), "00:00");
}

ProgressReport upload(int64_t file_done, int64_t overall_done, int64_t file_size, int64_t total,
                      int64_t this_run, const char* name = "dir/a.php", int index = 0, int count = 4) {
  return ProgressReport{ProgressCategory::upload, file_done, overall_done, file_size, total, this_run,
                        name, index, count};
}

TEST(ProgressFormatter, UploadFiguresOverTime) {
  ProgressFormatter f;
  f.status(status::package_upload, 0);
  EXPECT_EQ(f.view().task, "Transferring Package");
  EXPECT_EQ(f.view().step, "Connecting to server");
  EXPECT_EQ(f.view().remaining, "Calculating...");
  f.status(status::archive_upload, 0);
  EXPECT_EQ(f.view().task, "Uploading package archive");

  // 10 s in, 100 KB sent of 400 KB: "Calculating..." until 20 s.
  f.progress(upload(500, 102400, 2048, 409600, 102400), 10000);
  EXPECT_EQ(f.view().step, "a.php");
  EXPECT_EQ(f.view().file_label, "File 1/4:");
  EXPECT_EQ(f.view().file_line, "0KB of 2KB (24%)");
  EXPECT_EQ(f.view().overall_line, "100KB of 400KB (25%)");
  EXPECT_EQ(f.view().speed, "10.0KB/s");
  EXPECT_EQ(f.view().elapsed, "00:10");
  EXPECT_EQ(f.view().remaining, "Calculating...");
  EXPECT_EQ(f.view().overall_gauge, 250);
  EXPECT_EQ(f.take_speed_hint(), 10);
  EXPECT_EQ(f.take_speed_hint(), std::nullopt);

  // 30 s in, 200 KB of 400 KB at 6.7 KB/s: 60 s for the run, 30 s left.
  f.progress(upload(2048, 204800, 2048, 409600, 204800, "b.php", 1), 30000);
  EXPECT_EQ(f.view().remaining, "00:30");
  EXPECT_EQ(f.view().speed, "6.7KB/s");
  EXPECT_EQ(f.view().overall_gauge, 500);

  // A resumed run counts only this run's bytes for the speed and the bytes still to send.
  ProgressFormatter g;
  g.status(status::archive_upload, 0);
  g.progress(upload(0, 307200, 1024, 409600, 102400, "c.php", 2), 25000);
  EXPECT_EQ(g.view().speed, "4.0KB/s");
  EXPECT_EQ(g.view().remaining, "00:25");
}

TEST(ProgressFormatter, UnchangedBytesShowOnlyTheClockThenStall) {
  ProgressFormatter f;
  f.status(status::archive_upload, 0);
  f.progress(upload(100, 100, 1000, 1000, 100), 25000);
  const std::string speed = f.view().speed;
  ASSERT_FALSE(speed.empty());
  // Same bytes after 5 s: only the elapsed time changes.
  f.progress(upload(100, 100, 1000, 1000, 100), 30000);
  EXPECT_EQ(f.view().elapsed, "00:30");
  EXPECT_EQ(f.view().speed, speed);
  EXPECT_NE(f.view().remaining, "Transfer stalled...");
  // More than 30 s since the last stall check (the status): stalled.
  f.progress(upload(100, 100, 1000, 1000, 100), 31001);
  EXPECT_EQ(f.view().remaining, "Transfer stalled...");
  EXPECT_EQ(f.view().speed, "");
  EXPECT_EQ(f.view().elapsed, "00:31");
}

TEST(ProgressFormatter, StatusTexts) {
  struct Case { Status code; const char* task; const char* step; bool time_rows; };
  const Case cases[] = {
      {status::unpacking, "Unpacking files", "", true},
      {status::folder_structure, "Creating package folder structure on server", "", false},
      {status::permissions, "Setting package file and folder permissions", "", false},
      {status::removal, "Removing partial installation", "Connecting to server", false},
      {status::loader_install, "Installing Veltrax Loaders", "", false},
  };
  for (const auto& c : cases) {
    ProgressFormatter f;
    f.status(c.code, 0);
    EXPECT_EQ(f.view().task, c.task) << code_number(c.code);
    EXPECT_EQ(f.view().step, c.step) << code_number(c.code);
    EXPECT_EQ(f.view().time_rows_enabled, c.time_rows) << code_number(c.code);
  }
  ProgressFormatter f;
  f.status(status::loader_download, 0);
  EXPECT_EQ(f.view().overall_label, "Download Progress:");
  f.status(status::loader_upload, 0);
  EXPECT_EQ(f.view().overall_label, "Upload Progress:");
  EXPECT_EQ(f.view().step, "Uploading Loaders to target server");
  f.status(status::unpacking, 0);
  EXPECT_EQ(f.view().overall_label, "Overall Progress:");
}

TEST(ProgressFormatter, LoaderAttemptsCount) {
  ProgressFormatter f;
  f.status(status::loader_install, 0);
  f.status(status::loader_transfer, 0);
  EXPECT_EQ(f.view().task, "Installing Veltrax Loaders");
  f.status(status::loader_transfer, 0);
  EXPECT_EQ(f.view().task, "Installing Veltrax Loaders (attempt 2)");
  f.status(status::loader_install, 0);
  f.status(status::loader_transfer, 0);
  EXPECT_EQ(f.view().task, "Installing Veltrax Loaders");
}

TEST(ProgressFormatter, CountingCategories) {
  // Folder creation moves the overall gauge by folders done.
  ProgressFormatter f;
  f.status(status::folder_structure, 0);
  f.progress(ProgressReport{ProgressCategory::upload, 0, 0, 0, 0, 0, "x/y", 3, 12}, 1000);
  EXPECT_EQ(f.view().overall_gauge, 250);
  EXPECT_EQ(f.view().file_gauge, 0);
  EXPECT_EQ(f.view().remaining, "");

  // Removal: the file index is shown as given; no time figures.
  ProgressFormatter r;
  r.status(status::removal_2, 0);
  r.progress(ProgressReport{ProgressCategory::removal_local, 0, 300, 0, 1000, 300, "a/b.txt", 2, 9}, 4000);
  EXPECT_EQ(r.view().file_label, "File 2/9:");
  EXPECT_EQ(r.view().overall_gauge, 300);
  EXPECT_EQ(r.view().elapsed, "");

  // The permission pass counts the files done; a folder is named as one.
  ProgressFormatter p;
  p.status(status::permissions, 0);
  p.progress(ProgressReport{ProgressCategory::permissions, 0, 3, 0, 4, 3, "shop/lib/", 2, 3}, 1000);
  EXPECT_EQ(p.view().file_label, "File 2/3:");
  EXPECT_EQ(p.view().step, "lib/");
  EXPECT_EQ(p.view().overall_gauge, 750);

  // The server's unpacking counts the entries it has written, without bytes or times.
  ProgressFormatter u;
  u.status(status::server_unpacking, 0);
  EXPECT_EQ(u.view().task, "Unpacking on the server");
  u.progress(ProgressReport{ProgressCategory::server_unpack, 0, 12, 0, 48, 0, "lib/f3.php", 12, 48}, 5000);
  EXPECT_EQ(u.view().file_label, "File 12/48:");
  EXPECT_EQ(u.view().overall_line, "12 of 48 entries");
  EXPECT_EQ(u.view().overall_gauge, 250);
  EXPECT_EQ(u.view().speed, "");
  EXPECT_EQ(u.view().remaining, "");

  // The loader transfer keeps its step text and file label.
  ProgressFormatter l;
  l.status(status::loader_install, 0);
  l.status(status::loader_server_transfer, 0);
  l.progress(ProgressReport{ProgressCategory::loader, 0, 120, 0, 2000, 120, "", 1, 1}, 4000);
  EXPECT_EQ(l.view().step, "Transferring Loaders from Veltrax to target server");
  EXPECT_EQ(l.view().file_label, "Step:");
  EXPECT_EQ(l.view().overall_gauge, 60);
  EXPECT_EQ(l.gauge_moved_ms(), 4000);
}

// A new stage starts its gauges again, and the lines stating their percentages with them.
TEST(ProgressFormatter, ResetGaugesTakesTheirLinesAlong) {
  ProgressFormatter f;
  f.status(status::archive_upload, 0);
  f.progress(upload(100, 100, 100, 100, 100), 1000);
  ASSERT_EQ(f.view().overall_line, "100 bytes of 100 bytes (100%)");
  f.status(status::permissions, 2000);
  EXPECT_EQ(f.view().overall_gauge, 0);
  EXPECT_EQ(f.view().overall_line, "");
  EXPECT_EQ(f.view().file_line, "");
  f.begin("Running the post-install script");
  EXPECT_EQ(f.view().task, "Running the post-install script");
  EXPECT_EQ(f.view().current_file_label, "Current File:");
  EXPECT_FALSE(f.view().time_rows_enabled);
  EXPECT_FALSE(f.view().file_row_enabled);
}

TEST(ProgressFormatter, CleanupLeavesOnlyTheTask) {
  ProgressFormatter f;
  f.status(status::archive_upload, 0);
  f.progress(upload(10, 10, 100, 100, 10), 1000);
  f.cleanup();
  EXPECT_EQ(f.view().task, "Removing temporary files");
  EXPECT_EQ(f.view().file_line, "");
  EXPECT_EQ(f.view().overall_gauge, 0);
  EXPECT_FALSE(f.view().time_rows_enabled);
}

}  // namespace
}  // namespace tv
