#pragma once
// Which way the package files go to an FTP account: one upload per file, or one archive that
// our script unpacks on the web server. The fast way needs what the checks before the upload
// found (the web test passed, the server's PHP has zlib) and a tar.gz or ZIP files section; the
// upload itself then tests that the files PHP writes belong to the FTP account.
#include <cstdint>
#include <string>

#include "state/install_settings.h"

namespace tv {

struct UploadWayFacts {
  UploadMode mode = UploadMode::automatic;
  bool package_asks = false;  // the package's upload_as_archive
  bool remote = false;
  bool web_passed = false;    // the web test passed in this run
  bool php_gzip = false;      // the probes found gzip in the server's PHP
  int files_format = 0;       // files_tar_gz, files_zip, ...
  int64_t average_size = 0;   // the package's bytes per item (average_file_size)
};

// Above this average the package counts as large: its files go up about as fast one by one
// over several connections as in one archive, which then has the unpacking to wait for too.
inline constexpr int64_t kLargeAverageSize = 20480;
// The package's bytes divided by its items, 0 when either is not above 0.
int64_t average_file_size(int64_t item_count, int64_t byte_count);

struct UploadWay {
  bool archive = false;
  std::string why;  // one line for the log, without its end
};

UploadWay choose_upload_way(const UploadWayFacts& facts);

// The log line: "Upload as one archive: " or "Upload file by file: " + why + "\n".
std::string upload_way_log_line(const UploadWay& way);

}  // namespace tv
