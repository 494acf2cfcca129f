#pragma once
// The licence page: the package's licence in the user's language, and going on only once it
// is accepted. The acceptance lives in the page's two choices and is stored nowhere.
#include <string>

namespace tv {

class InstallContext;

class LicensePage {
 public:
  explicit LicensePage(InstallContext& ctx) : ctx_(ctx) {}

  std::string text() const;
  static bool next_enabled(bool accepted) { return accepted; }
  // True the first time this page is shown: the refusal then gets the keyboard focus, so
  // that Enter alone never accepts a licence nobody looked at.
  bool first_showing();

 private:
  InstallContext& ctx_;
  bool shown_ = false;
};

}  // namespace tv
