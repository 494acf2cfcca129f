#pragma once
// The install location page: a folder of this machine. Leaving the page stores the folder and,
// going forward, refuses a relative one, offers to create a missing one and starts the check.
#include <string>

#include "engine/pages/account_check.h"

namespace tv {

class InstallContext;

// The typed folder as it is stored: trimmed, "/" separators, a trailing "/".
std::string read_local_folder(const std::string& typed);

// Creates every missing level of an absolute folder, from the left; a level that exists is
// not an error. False with the message (already logged as "MKDIR failed:") otherwise; the
// levels made before stay.
bool create_local_folder(const std::string& folder, InstallContext& ctx, std::string& message);

class InstallLocation {
 public:
  explicit InstallLocation(InstallContext& ctx);

  struct View {
    std::string folder;
    bool read_only = false;  // continuing or configuring an installation
  };
  // Page shown: the folder from the settings, the check not started. With none yet, the folder
  // a web server on this machine serves a user's pages from (<home>/public_html/), as a
  // suggestion the user may change.
  View shown();
  // Next is enabled exactly when the folder field is not empty.
  static bool next_enabled(const std::string& typed) { return !typed.empty(); }

  enum class Leave {
    allow,
    refuse,       // text: the message; stay
    failed,       // text: what went wrong (a page adds with_retry_hint); stay
    ask_create,   // text: the Yes/No question; answer with create_answered()
    stay,         // the user said No: stay, nothing to show
    start_check,  // start check_account; its reports go to check()
  };
  struct Decision {
    Leave what = Leave::allow;
    std::string text;
  };
  Decision leave(const std::string& typed, bool forward);
  Decision create_answered(bool yes);

  AccountCheck& check() { return check_; }

 private:
  Decision start_check();

  InstallContext& ctx_;
  AccountCheck check_;
};

}  // namespace tv
