/*
 * Turns the settings and the findings of the checks into the tabbed text of the summary box, and
 * splits such a line again so that the page can line up its values. The text and the splitter
 * share one line format: a tab, the label, one or more tabs, the value. The planned upload way is
 * worked out separately and handed to the summary by the caller. Nothing here changes the settings
 * or the context's flags.
 */
#include "engine/pages/review.h"

#include "engine/pages/page_helpers.h"
#include "engine/model/server_caps.h"
#include "engine/run/install_context.h"
#include "engine/unpack/upload_way.h"
#include "platform/translate.h"
#include "state/install_settings.h"
#include "transfer/ftp_security.h"

namespace tv {

namespace {
std::string yes_no(bool v) { return v ? tr("yes") : tr("no"); }

// What the connections of this run showed; before any, what the setting asks for.
std::string encryption(const InstallSettings& s) {
  // SFTP is answered first because the lookups below concern FTP logins, keyed by host and port.
  if (s.sftp) return tr("SSH");
  const std::string server = ftp_server_key(s.ftp_host, s.ftp_port);
  // A TLS connection already seen outranks the setting, so this comes before the test for plain
  // FTP.
  if (tls_server_seen(server)) return tr("TLS");
  if (s.ftp_security == FtpSecurity::plain) return tr("not encrypted (plain FTP chosen)");
  // Reached only when the setting is not plain, so a plain login here is put down to the server
  // and not to the user's choice.
  if (plain_login_seen(server)) return tr("not encrypted (the server does not offer TLS)");
  return s.ftp_security == FtpSecurity::tls_required ? tr("TLS") : tr("TLS when the server offers it");
}
}  // namespace

UploadWay planned_upload_way(InstallContext& ctx) {
  UploadWayFacts facts;
  facts.mode = ctx.settings().upload_mode;
  facts.package_asks = ctx.package().upload_as_archive;
  facts.remote = ctx.settings().remote;
  // Both flags are needed: WebTest stores the result and the end of the check from separate
  // reports, so a result alone may belong to a test still running.
  facts.web_passed = ctx.check_flags().web_checked && ctx.check_flags().web_result;
  facts.php_gzip = ctx.caps.gzip;
  facts.files_format = ctx.files_format();
  facts.average_size = average_file_size(ctx.package().item_count, ctx.package().byte_count);
  return choose_upload_way(facts);
}

std::string review_summary(const InstallSettings& s, const ServerCaps& caps, const UploadWay* way) {
  std::string t = tr("Installation type:\n") + "\t" +
                  (s.remote ? tr("Remote install") : tr("Local install")) + "\n\n";
  if (s.remote) {
    t += s.sftp ? tr("SFTP settings:\n") : tr("FTP settings:\n");
    t += tr("\tProtocol:\t") + (s.sftp ? tr("SFTP (SSH)") : tr("FTP")) + "\n";
    t += tr("\tHost:\t\t") + s.ftp_host + ":" + std::to_string(s.ftp_port) + "\n";
    t += tr("\tUser:\t\t") + s.ftp_user + "\n";
    t += tr("\tPassword:\t") + (s.ftp_password.empty() ? "" : "********") + "\n";
    t += tr("\tDirectory:\t\t") + s.ftp_dir + s.package_folder_name + "\n";
    t += tr("\tEncryption:\t") + encryption(s) + "\n\n";
    t += (s.sftp ? tr("SFTP Server Attributes:\n") : tr("FTP Server Attributes:\n")) + tr("\tSet Permissions:\t") + yes_no(caps.chmod_works) +
         "\n";
    // Without a way the line is left out; the blank line that ends the block is added in both
    // cases.
    if (way)
      t += tr("\tUpload:\t\t") +
           (way->archive ? tr("as one archive, unpacked on the server") : tr("file by file")) + "\n";
    t += "\n";
  } else {
    t += tr("Destination Location:\n") + "\t" + s.local_dir + s.package_folder_name + "\n\n";
  }
  // Without a web address the web server and PHP findings are left out, and the text ends after
  // the destination block.
  if (!s.needs_web_address) return t;
  t += tr("HTTP Settings:\n") + tr("\tDirectory URL:\t") + s.http_url + "\n\n";
  t += tr("Web Server Attributes:\n") + tr("\tServer Software:\t") + caps.server_software + "\n" +
       "\n";
  t += tr("Server PHP Attributes:\n") + tr("\tPHP Version:\t") +
       fill_numbers("%i.%i.%i\n", caps.php_major, caps.php_minor, caps.php_release);
  t += tr("\tExt Folder:\t") + caps.extension_folder + "\n";
  t += tr("\tVeltrax Loaders\n\tInstalled:\t\t");
  if (caps.loader_present) {
    // Loaders the server loads itself need no loading at run time.
    t += fill_numbers("%i.%i\n", caps.loader_major, caps.loader_minor) +
         tr("\tRun-time Loading:\t") + yes_no(!caps.loaders_loaded);
  } else {
    t += tr("no");
  }
  return t + "\n";
}

// "\tUser:\t\tftp" has its second tab at 6 and its value at 8, which gives the label "User:" and
// two tabs.
SummaryColumns summary_columns(const std::string& line) {
  if (line.empty() || line[0] != '\t') return {};
  const size_t label_end = line.find('\t', 1);
  // A destination line has no second tab, and a line that starts with two tabs would have an empty
  // label; both count as unlabelled.
  if (label_end == std::string::npos || label_end == 1) return {};
  SummaryColumns c;
  c.label = line.substr(1, label_end - 1);
  const size_t value = line.find_first_not_of('\t', label_end);
  // With no value the tabs run to the end of the line: "\tPassword:\t" still gives one.
  c.tabs_before_value = int((value == std::string::npos ? line.size() : value) - label_end);
  return c;
}

}  // namespace tv
