/*
 * Turns status codes and progress reports into the texts, gauges and row switches of one view,
 * with the time passed in by the caller. A status call sets up the texts of a stage and restarts
 * the clock, so it has to come before the progress calls that measure elapsed time and speed from
 * it. A progress call works out its figures in locals and stores them at its end, which lets an
 * upload report without movement leave most of the view as it was. The loader attempt count and a
 * pending speed hint also live on between calls.
 */
#include "engine/chain/installation_chain_progress.h"

#include <cstdio>

#include "engine/model/engine_codes.h"
#include "platform/translate.h"

namespace tv {

namespace {

// Translated patterns come through tr_format, so their conversions are those written here.
std::string format(const std::string& pattern, long long a, long long b = 0, long long c = 0) {
  // The first call only measures and the second writes. A negative result, a formatting error,
  // gives an empty string. Arguments the pattern has no conversion for are ignored, so one helper
  // serves patterns with one to three numbers.
  const int n = std::snprintf(nullptr, 0, pattern.c_str(), a, b, c);
  std::string out(n > 0 ? n : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, pattern.c_str(), a, b, c);
  return out;
}

// A folder keeps its trailing "/", so that it reads as one.
std::string base_name(const std::string& path) {
  // Both separators count, whatever the platform: "a/b/" gives "b/" and "a\c.php" gives "c.php".
  // The end separator is cut before the search, which would otherwise find it and leave an empty
  // name.
  const bool folder = !path.empty() && (path.back() == '/' || path.back() == '\\');
  const std::string trimmed = folder ? path.substr(0, path.size() - 1) : path;
  const auto slash = trimmed.find_last_of("/\\");
  return (slash == std::string::npos ? trimmed : trimmed.substr(slash + 1)) + (folder ? "/" : "");
}

}  // namespace

int per_mille(int64_t value, int64_t total) {
  if (total <= 0 || value <= 0) return 0;
  // Caps the gauge when more is reported done than the total; below that the division rounds down,
  // so 1 of 3 gives 333.
  if (value >= total) return ProgressFormatter::gauge_range;
  // Multiply first for the exact figure, in a width that cannot overflow.
  return static_cast<int>(static_cast<__int128>(value) * ProgressFormatter::gauge_range / total);
}

// The size alone picks the unit, so both figures of a line share it. Divisions round down: 1536 of
// 4096 with gauge 375 reads "1KB of 4KB (37%)".
std::string amount_line(int64_t done, int64_t size, int gauge) {
  if (size < 1024)
    return format(tr_format("%lld bytes of %lld bytes (%lld%%)"), done, size, gauge / 10);
  return format(tr_format("%lldKB of %lldKB (%lld%%)"), done / 1024, size / 1024, gauge / 10);
}

std::string minutes_seconds(int64_t seconds) {
  // An estimate of the time left can fall below zero when more is done than the total; it then
  // shows as 00:00. 75 seconds give "01:15".
  if (seconds < 0) seconds = 0;
  return format("%02lld:%02lld", seconds / 60, seconds % 60);
}

void ProgressFormatter::reset_gauges() {
  view_.file_gauge = view_.overall_gauge = 0;
  view_.file_line.clear();
  view_.overall_line.clear();
}

void ProgressFormatter::restore_labels() {
  view_.current_file_label = tr("Current File:");
  view_.overall_label = tr("Overall Progress:");
}

void ProgressFormatter::disable_time_rows() {
  view_.time_rows_enabled = false;
  view_.speed.clear();
  view_.elapsed.clear();
  view_.remaining.clear();
}

void ProgressFormatter::status(Status code, int64_t now_ms) {
  // Elapsed time, speed and the stall test all count from this moment until the next status.
  last_status_ms_ = previous_event_ms_ = now_ms;
  // With zero here, an upload report that still has nothing done counts as no movement and changes
  // little but the clock.
  previous_overall_ = 0;
  view_.status = code;
  switch (code) {
    case status::package_upload:
      reset_gauges();
      restore_labels();
      view_.elapsed.clear();
      view_.remaining = tr("Calculating...");
      view_.task = tr("Transferring Package");
      view_.file_label = tr("Step:");
      view_.step = tr("Connecting to server");
      break;
    case status::unpacking:
      reset_gauges();
      restore_labels();
      view_.task = tr("Unpacking files");
      break;
    case status::removal:
    case status::removal_2:
      view_.time_rows_enabled = false;
      view_.file_row_enabled = false;
      reset_gauges();
      view_.cancel_enabled = true;
      view_.step = tr("Connecting to server");
      view_.task = tr("Removing partial installation");
      break;
    case status::loader_install:
      // Restarts the count for a new loader installation; the loader_transfer case below adds one
      // for each try.
      loader_attempt_ = 0;
      view_.task = tr("Installing Veltrax Loaders");
      view_.file_label = tr("Step:");
      view_.step.clear();
      disable_time_rows();
      view_.file_line.clear();
      view_.overall_line.clear();
      view_.file_row_enabled = false;
      reset_gauges();
      break;
    case status::folder_structure:
    case status::permissions:
      disable_time_rows();
      view_.file_row_enabled = false;
      reset_gauges();
      view_.task = code == status::permissions ? tr("Setting package file and folder permissions")
                                                : tr("Creating package folder structure on server");
      break;
    case status::server_unpacking:
      disable_time_rows();
      view_.file_row_enabled = false;
      reset_gauges();
      view_.task = tr("Unpacking on the server");
      break;
    case status::archive_upload:
      reset_gauges();
      // Turns the rows back on, since the folder, permission and server unpacking stages switch
      // them off.
      view_.time_rows_enabled = view_.file_row_enabled = true;
      view_.task = tr("Uploading package archive");
      break;
    case status::loader_transfer:
      view_.task = tr("Installing Veltrax Loaders");
      // The first transfer after loader_install finds 0 and shows the plain task text; the second
      // finds 1 and adds " (attempt 2)".
      if (loader_attempt_ > 0)
        view_.task += format(tr_format(" (attempt %lld)"), loader_attempt_ + 1);
      ++loader_attempt_;
      break;
    case status::contacting_vendor:
      view_.step = tr("Establishing connection to Veltrax");
      break;
    case status::loader_server_transfer:
      reset_gauges();
      view_.step = tr("Transferring Loaders from Veltrax to target server");
      break;
    case status::loader_download:
      reset_gauges();
      // This label outlasts the stage: it stays until a later status calls restore_labels, another
      // loader stage replaces it, or begin or cleanup builds a new view.
      view_.overall_label = tr("Download Progress:");
      view_.step = tr("Downloading Loaders to local machine");
      break;
    case status::loader_upload:
      reset_gauges();
      view_.overall_label = tr("Upload Progress:");
      view_.step = tr("Uploading Loaders to target server");
      break;
    // Other codes still store the status and restart the clocks, but keep the texts and gauges on
    // display.
    default:
      break;
  }
}

void ProgressFormatter::progress(const ProgressReport& r, int64_t now_ms) {
  using enum ProgressCategory;
  const ProgressCategory c = r.category;
  const int64_t elapsed_ms = now_ms - last_status_ms_;
  const int64_t elapsed_s = elapsed_ms / 1000;
  const bool stalled = now_ms - previous_event_ms_ > stall_ms;
  if (stalled) previous_event_ms_ = now_ms;

  int file_gauge = per_mille(r.file_done, r.file_size);
  int overall_gauge = per_mille(r.overall_done, r.overall_total);
  const bool removing = c == removal || c == removal_local;
  // The upload and the unpacking name the file at work; the others count what is done.
  const bool counts_done = removing || c == permissions || c == server_unpack;
  const std::string file_label =
      format(tr_format("File %lld/%lld:"), r.file_index + (counts_done ? 0 : 1), r.file_count);
  // Written straight to the view, so the name is updated even when the report returns early below.
  // Loader reports keep the step text their status has set.
  if (c != loader) view_.step = base_name(r.file_name);

  std::string speed, elapsed, remaining, file_line, overall_line;
  // Creating folders moves no bytes, so the overall gauge follows the count: 3 of 12 gives 250.
  // The time and amount texts stay empty.
  if (view_.status == status::folder_structure) {
    file_gauge = 0;
    overall_gauge = r.file_count > 0 ? per_mille(r.file_index, r.file_count) : 0;
  } else {
    elapsed = minutes_seconds(elapsed_s);
    if (c != upload && c != local) {
      // The estimate needs a full second and a finished entry, or it would divide by zero. With 20
      // of 100 entries done in 10 seconds the rate is 2, which leaves 80 / 2 = 40s.
      if (elapsed_s != 0 && r.file_index > 0) {
        const double rate = static_cast<double>(r.file_index) / static_cast<double>(elapsed_s);
        remaining = format(tr_format("%llds"),
                           static_cast<long long>((r.file_count - r.file_index) / rate));
      }
    } else {
      if (elapsed_ms != 0) {
        const double speed_bps = static_cast<double>(r.bytes_this_run) * 1000.0 / elapsed_ms;
        if (speed_bps != 0) {
          // Takes the bytes sent before this run off the total, as the speed covers this run only.
          // With 1000 KB in all, 600 done and 400 of them sent now in 10 seconds, the speed is 40
          // KB/s; 800 / 40 - 10 leaves 10 seconds.
          const double to_send = static_cast<double>(r.overall_total - (r.overall_done - r.bytes_this_run));
          const auto left = static_cast<int64_t>(to_send / speed_bps - elapsed_ms / 1000.0);
          char buf[96];
          std::snprintf(buf, sizeof buf, tr_format("%.1fKB/s").c_str(), speed_bps / 1024.0);
          speed = buf;
          // The speed over the first seconds is not passed on; a later report overwrites a hint
          // not yet taken.
          if (elapsed_ms > speed_hint_after_ms) speed_hint_ = static_cast<int>(speed_bps / 1024.0);
          remaining = minutes_seconds(left);
        }
      }
      file_line = amount_line(r.file_done, r.file_size, file_gauge);
      overall_line = amount_line(r.overall_done, r.overall_total, overall_gauge);
      if (r.overall_done == previous_overall_) {
        // Nothing moved: leave the display alone but for the clock.
        if (stalled) {
          view_.speed.clear();
          view_.remaining = tr("Transfer stalled...");
        }
        view_.elapsed = elapsed;
        return;
      }
    }
  }

  // The server's unpacking has no bytes to show: the count is its progress.
  if (c == server_unpack)
    overall_line = format(tr_format("%lld of %lld entries"), static_cast<long long>(r.file_index),
                          static_cast<long long>(r.file_count));
  // An estimate made soon after a status is replaced by this text. The categories cleared next
  // must come after it, or they would show it too.
  if (elapsed_ms < calculating_ms && view_.status != status::folder_structure)
    remaining = tr("Calculating...");
  if (removing || c == loader || c == permissions || c == server_unpack) {
    speed.clear();
    elapsed.clear();
    remaining.clear();
  }
  // Has to compare before the view takes the new gauge, or no movement would ever be seen.
  if (overall_gauge != view_.overall_gauge) gauge_moved_ms_ = now_ms;
  view_.file_gauge = file_gauge;
  view_.overall_gauge = overall_gauge;
  previous_overall_ = r.overall_done;
  view_.file_line = file_line;
  view_.overall_line = overall_line;
  view_.speed = speed;
  view_.remaining = remaining;
  view_.elapsed = elapsed;
  if (c != loader) view_.file_label = file_label;
}

void ProgressFormatter::begin(const std::string& task) {
  // A fresh view also drops the status, labels and gauges of the step before. The clocks and the
  // loader attempt count are not part of the view and keep their values.
  view_ = ProgressView{};
  view_.task = task;
  disable_time_rows();
  view_.file_row_enabled = false;
}

void ProgressFormatter::cleanup() {
  // The defaults of a new view include texts such as "File:" and "0 KB/s", so those have to be
  // emptied after this line.
  view_ = ProgressView{};
  view_.task = tr("Removing temporary files");
  view_.file_label.clear();
  view_.speed.clear();
  view_.elapsed.clear();
  view_.remaining.clear();
  view_.current_file_label.clear();
  view_.overall_label.clear();
  view_.time_rows_enabled = view_.file_row_enabled = false;
}

std::optional<int> ProgressFormatter::take_speed_hint() {
  // Emptying the stored hint makes a second call return nothing until another upload report sets
  // one.
  auto hint = speed_hint_;
  speed_hint_.reset();
  return hint;
}

}  // namespace tv
