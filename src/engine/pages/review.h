#pragma once
// The review page's summary of the choices and of what the checks found.
#include <string>

namespace tv {

struct InstallSettings;
struct ServerCaps;

// The text of the summary box. A password shows as a fixed mask (nothing when there is none):
// neither it nor its length is shown.
std::string review_summary(const InstallSettings& settings, const ServerCaps& caps);

// One line of the summary as the page lines up its values: "\tHost:\t\tftp.example.com:21"
// has the label "Host:" and two tabs before its value (the translations set how many). A
// heading or an indented line without a value has no label.
struct SummaryColumns {
  std::string label;
  int tabs_before_value = 0;
};
SummaryColumns summary_columns(const std::string& line);

}  // namespace tv
