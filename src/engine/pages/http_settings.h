#pragma once
// The HTTP page: the web address of the install location, or "my web server is not running
// yet". Leaving the page stores the address and decides whether the web server test runs.
#include <string>

#include "engine/pages/web_test.h"

namespace tv {

class InstallContext;
struct InstallSettings;

// Trimmed; a trailing "/"; "http://" in front unless the address names http or https.
std::string normalize_web_address(const std::string& typed);

class HttpSettings {
 public:
  explicit HttpSettings(InstallContext& ctx);

  // Only a package that needs a web server shows the page.
  bool needed() const;

  struct View {
    std::string title, subtitle, guidance, address;
    // Continuing an installation whose web address is known: the address and the "not
    // running yet" choice are fixed.
    bool address_read_only = false;
  };
  // Page shown. `continued`: the saved settings of the installation being continued, if any.
  View shown(const InstallSettings* continued = nullptr);

  enum class Leave {
    allow,
    ask_no_server,  // text: the OK/Cancel question; answer with no_server_answered()
    refuse,         // text: the message; stay
    stay,           // the user cancelled the question: stay, nothing to show
    start_test,     // start check_web_server; its reports go to test()
  };
  struct Decision {
    Leave what = Leave::allow;
    std::string text;
  };
  // `no_server_yet`: "My web server is not running yet" is checked.
  Decision leave(const std::string& typed, bool no_server_yet, bool forward);
  Decision no_server_answered(bool ok);

  WebTest& test() { return test_; }

 private:
  Decision go_on();

  InstallContext& ctx_;
  WebTest test_;
  std::string old_url_;
  bool no_server_yet_ = false;
};

}  // namespace tv
