#pragma once
// The review page's summary of the choices and of what the checks found.
#include <string>

namespace tv {

class InstallContext;
struct InstallSettings;
struct ServerCaps;
struct UploadWay;

// The text of the summary box. A password shows as a fixed mask (nothing when there is none):
// neither it nor its length is shown. With `upload_way` a remote installation says how the
// files will go.
std::string review_summary(const InstallSettings& settings, const ServerCaps& caps,
                           const UploadWay* upload_way = nullptr);

// The way the upload will take as far as the checks so far tell (the upload itself still tests
// that files PHP writes belong to the FTP account, and falls back to one file at a time).
UploadWay planned_upload_way(InstallContext& ctx);

// One line of the summary as the page lines up its values: "\tHost:\t\tftp.example.com:21"
// has the label "Host:" and two tabs before its value (the translations set how many). A
// heading or an indented line without a value has no label.
struct SummaryColumns {
  std::string label;
  int tabs_before_value = 0;
};
SummaryColumns summary_columns(const std::string& line);

}  // namespace tv
