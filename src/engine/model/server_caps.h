#pragma once
// What the FTP account and the web server were found to allow. A plain record, copied by value
// into tasks and upload threads.
#include <cstdint>
#include <cstring>
#include <string>

namespace tv {

struct ServerCaps {
  uint8_t mkdir_ok = 0, upload_ok = 0, rmdir_ok = 0, delete_ok = 0, overwrite_ok = 0;
  uint8_t chmod_quoted = 0, chmod_quoting_known = 0;
  uint8_t thread_safe = 0, cgi = 0, debug = 0, safe_mode = 0, loader_present = 0,
          loaders_loaded = 0, gzip = 0, unzip = 0, test_dl = 0, extension_folder_exists = 0,
          url_open = 0, can_write = 0, can_append = 0;
  uint8_t chmod_works = 0;
  uint8_t debugger_extension = 0, ixed_extension = 0;
  char server_software[100] = {};
  char operating_system[10] = {};
  char machine[10] = {};
  char uname[1024] = {};
  char php_version[256] = {};
  char extension_folder[256] = {};
  char uploaded_file_permission[4] = {};
  char uploaded_folder_permission[4] = {};
  int32_t loader_major = 0, loader_minor = 0;
  int32_t php_major = 0, php_minor = 0, php_release = 0;
};

// Copies at most N-1 bytes of a server's reply and always terminates the field.
template <size_t N>
void set_caps_text(char (&field)[N], const std::string& value) {
  const size_t n = value.size() < N - 1 ? value.size() : N - 1;
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

}  // namespace tv
