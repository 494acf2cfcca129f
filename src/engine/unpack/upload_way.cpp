#include "engine/unpack/upload_way.h"

#include "package/section_table.h"

namespace tv {

UploadWay choose_upload_way(const UploadWayFacts& f) {
  auto files = [](std::string why) { return UploadWay{false, std::move(why)}; };
  if (!f.remote) return files("the target is a local folder");
  if (f.mode == UploadMode::files) return files("the upload mode is \"files\"");
  if (f.mode == UploadMode::automatic && !f.package_asks)
    return files("the package does not ask to be uploaded as one archive");
  if (f.mode == UploadMode::automatic && f.average_size > kLargeAverageSize)
    return files("the package's files are large (" + std::to_string(f.average_size) +
                 " bytes on average), so one upload per file is as fast");
  if (f.files_format != files_tar_gz && f.files_format != files_zip)
    return files("the package's files are neither a tar.gz nor a ZIP archive, which is all the server "
                 "script unpacks");
  if (!f.web_passed)
    return files("the web test has not passed, so no script can unpack the archive on the server");
  // The same zlib reads gzip and a ZIP's deflated entries.
  if (!f.php_gzip) return files("the server's PHP cannot read gzip");
  return UploadWay{true, std::string(f.mode == UploadMode::archive ? "the upload mode is \"archive\""
                                                                   : "the package asks for it") +
                             ", the web test passed and the server's PHP reads " +
                             (f.files_format == files_zip ? "ZIP (zlib)" : "gzip")};
}

// Whole division: 5,000,000 bytes in 1,000 items give 5000. The 0 for unknown figures never
// exceeds the size limit, so it does not rule the archive out.
int64_t average_file_size(int64_t item_count, int64_t byte_count) {
  return item_count > 0 && byte_count > 0 ? byte_count / item_count : 0;
}

std::string upload_way_log_line(const UploadWay& way) {
  return std::string(way.archive ? "Upload as one archive: " : "Upload file by file: ") + way.why + "\n";
}

}  // namespace tv
