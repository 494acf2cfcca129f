#include "engine/pages/http_settings.h"

#include <cctype>

#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"
#include "platform/translate.h"

namespace tv {

std::string normalize_web_address(const std::string& typed) {
  std::string url = trim_text(typed);
  if (url.empty()) return url;
  if (url.back() != '/') url += '/';
  std::string lower = url;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("http://") == std::string::npos && lower.find("https://") == std::string::npos)
    url = "http://" + url;
  return url;
}

HttpSettings::HttpSettings(InstallContext& ctx) : ctx_(ctx), test_(ctx) {}

bool HttpSettings::needed() const { return ctx_.package().needs_web_address(); }

HttpSettings::View HttpSettings::shown(const InstallSettings* continued) {
  const InstallSettings& s = ctx_.settings();
  View v;
  if (s.remote) {
    v.title = tr("Web Server Settings");
    v.subtitle = tr("Please enter the URL corresponding to the install location");
    const std::string folder = s.ftp_dir.empty()
                                   ? tr(s.sftp ? "your SFTP home folder" : "your FTP home folder")
                                   : "'" + s.ftp_dir + "'";
    v.guidance = (s.sftp ? tr_fill("You entered %s for the install location on your SFTP server.\n", folder)
                         : tr_fill("You entered %s for the install location on your FTP server.\n", folder)) +
                 tr("Please enter the URL of the install location on your web server.");
  } else {
    v.title = tr("Local Web Server Settings");
    v.subtitle = tr("Please enter the URL corresponding to the local install folder");
    v.guidance = tr_fill("You entered the following path for the install location on your "
                         "computer:\n%s\n\n",
                         s.local_dir) +
                 tr("Please enter the URL of the install location on your local web server.");
  }
  v.address = s.http_url;
  v.address_read_only = ctx_.chosen_action() == chosen::continue_install && continued &&
                        !web_base_url(*continued).empty();
  ctx_.check_flags().web_result = 0;
  return v;
}

HttpSettings::Decision HttpSettings::leave(const std::string& typed, bool no_server_yet,
                                           bool forward) {
  // Must be read before set_http_url() replaces it, because go_on() compares the two. The new
  // address is stored when going back as well.
  old_url_ = ctx_.settings().http_url;
  ctx_.set_http_url(normalize_web_address(typed));
  no_server_yet_ = no_server_yet;
  if (!forward) return {};
  if (no_server_yet && ctx_.needs_web_address())
    return {Leave::ask_no_server,
            tr_fill("The %s installer requires access to a\nweb server for some installation "
                    "tasks.\n\n",
                    ctx_.package().package_name) +
                tr("Installation can be completed by running this installer\nagain at a later "
                   "time\n")};
  return go_on();
}

HttpSettings::Decision HttpSettings::no_server_answered(bool ok) {
  if (!ok) return {Leave::stay, {}};
  return go_on();
}

HttpSettings::Decision HttpSettings::go_on() {
  const std::string& url = ctx_.settings().http_url;
  // Once the question has been answered with OK this is false, so the next leave() with the box
  // still checked does not ask again; unchecking the box sets it back.
  ctx_.set_needs_web_address(!no_server_yet_);
  if (url != old_url_) {
    // What ran against the old address says nothing about the new one.
    ctx_.set_step(Step::post_install_script, false);
    ctx_.set_step(Step::product_configured, false);
    ctx_.check_flags().web_checked = false;
  }
  // Comes before the address test, so a continued installation with both steps done may leave even
  // with an empty address and without a test.
  if (ctx_.chosen_action() == chosen::continue_install && ctx_.step(Step::package_uploaded) &&
      ctx_.step(Step::product_verified))
    return {};
  if (!no_server_yet_ && (url.empty() || url == "http://"))
    return {Leave::refuse, tr("Please enter a valid URL for your web server,\nor uncheck the "
                              "'Use target web server' box,\nthen click Next to try again.")};
  if (ctx_.check_flags().web_checked || no_server_yet_) return {};
  return {Leave::start_test, {}};
}

}  // namespace tv
