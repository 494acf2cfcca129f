// The review page's summary: what it shows for local and remote installations, with and
// without the web server, and that a password shows neither itself nor its length.
#include <gtest/gtest.h>

#include "engine/pages/review.h"
#include "engine/model/server_caps.h"
#include "engine/unpack/upload_way.h"
#include "state/install_settings.h"
#include "transfer/ftp_security.h"

namespace tv {
namespace {

// Settings and server capabilities go into review_summary, and the tests compare the whole text
// where layout matters or search it for single lines. The two builders give a common starting
// point that a test changes before the call. summary_columns works the other way, splitting a
// finished line into its label and the tabs before its value. The encryption line also depends on
// process-wide notes about what a server did, so the test that writes such notes clears them
// before each case and at the end.
InstallSettings remote_settings() {
  InstallSettings s;
  s.remote = true;
  s.ftp_host = "ftp.example.com";
  s.ftp_port = 2121;
  s.ftp_user = "anna";
  s.ftp_password = "s3cret!!";
  s.ftp_dir = "www/";
  s.package_folder_name = "shop";
  return s;
}

// The three PHP numbers are joined as 8.2.7 in the summary. No loader is set here; tests that want
// one fill in its fields themselves.
ServerCaps web_caps() {
  ServerCaps caps;
  caps.chmod_works = 1;
  set_caps_text(caps.server_software, "Apache");
  set_caps_text(caps.extension_folder, "/usr/lib/php/ext");
  caps.php_major = 8;
  caps.php_minor = 2;
  caps.php_release = 7;
  return caps;
}

// The destination is the local folder followed directly by the package folder, "/srv/www/" and
// "shop" giving "/srv/www/shop", so the stored folder has to end in a slash. Passing full
// capabilities shows that a local summary leaves them out as long as no web address is needed.
TEST(ReviewSummary, LocalWithoutWebServerShowsTypeAndDestinationOnly) {
  InstallSettings s;
  s.local_dir = "/srv/www/";
  s.package_folder_name = "shop";
  s.http_url = "http://localhost/";  // not used: nothing about the web server is shown
  EXPECT_EQ(review_summary(s, web_caps()),
            "Installation type:\n\tLocal install\n\n"
            "Destination Location:\n\t/srv/www/shop\n\n");
}

TEST(ReviewSummary, RemoteWithWebServerAndLoader) {
  InstallSettings s = remote_settings();
  s.needs_web_address = true;
  s.http_url = "http://example.com/";
  ServerCaps caps = web_caps();
  caps.loader_present = 1;
  caps.loader_major = 4;
  caps.loader_minor = 1;
  // Comparing the whole text fixes the order of the sections, their blank lines and the tabs. The
  // encryption line expects that nothing has been noted about ftp.example.com:2121 in this
  // process.
  EXPECT_EQ(review_summary(s, caps),
            "Installation type:\n\tRemote install\n\n"
            "FTP settings:\n"
            "\tProtocol:\tFTP\n"
            "\tHost:\t\tftp.example.com:2121\n"
            "\tUser:\t\tanna\n"
            "\tPassword:\t********\n"
            "\tDirectory:\t\twww/shop\n"
            "\tEncryption:\tTLS when the server offers it\n\n"
            "FTP Server Attributes:\n\tSet Permissions:\tyes\n\n"
            "HTTP Settings:\n\tDirectory URL:\thttp://example.com/\n\n"
            "Web Server Attributes:\n\tServer Software:\tApache\n\n"
            "Server PHP Attributes:\n\tPHP Version:\t8.2.7\n"
            "\tExt Folder:\t/usr/lib/php/ext\n"
            "\tVeltrax Loaders\n\tInstalled:\t\t4.1\n\tRun-time Loading:\tyes\n");
}

TEST(ReviewSummary, PasswordIsMaskedWithoutItsLength) {
  // One, eight and 25 characters all give the same eight stars. An empty password gives an empty
  // value, so the user can see that none was entered.
  const std::pair<std::string, std::string> cases[] = {
      {"", "\tPassword:\t\n"},
      {"Q", "\tPassword:\t********\n"},
      {"s3cret!!", "\tPassword:\t********\n"},
      {"a much longer pass phrase", "\tPassword:\t********\n"},
  };
  for (const auto& [password, line] : cases) {
    InstallSettings s = remote_settings();
    s.ftp_password = password;
    const std::string summary = review_summary(s, ServerCaps{});
    EXPECT_NE(summary.find(line), std::string::npos) << summary;
    // An empty string is found in any text, so the search for the password itself makes sense only
    // when there is one. It covers the whole summary, which is why the one-letter password is a
    // letter that appears nowhere else in it.
    if (!password.empty()) {
      EXPECT_EQ(summary.find(password), std::string::npos);
    }
  }
}

TEST(ReviewSummary, LoaderAndPermissionLines) {
  struct Case {
    bool present, loaded, chmod;
    const char* loader_part;
    const char* permissions;
  };
  // Run-time loading is the reverse of "loaded": a loader that is present but not loaded yet gives
  // "yes", one already loaded gives "no". Without a loader that line is missing altogether.
  const Case cases[] = {
      {false, false, true, "\tInstalled:\t\tno\n", "\tSet Permissions:\tyes\n"},
      // "loaded" only means something with a loader present.
      {false, true, false, "\tInstalled:\t\tno\n", "\tSet Permissions:\tno\n"},
      {true, false, true, "\tInstalled:\t\t4.1\n\tRun-time Loading:\tyes\n", "\tSet Permissions:\tyes\n"},
      {true, true, true, "\tInstalled:\t\t4.1\n\tRun-time Loading:\tno\n", "\tSet Permissions:\tyes\n"},
  };
  for (const Case& c : cases) {
    InstallSettings s = remote_settings();
    s.needs_web_address = true;
    ServerCaps caps = web_caps();
    caps.loader_present = c.present;
    caps.loaders_loaded = c.loaded;
    caps.chmod_works = c.chmod;
    caps.loader_major = 4;
    caps.loader_minor = 1;
    const std::string summary = review_summary(s, caps);
    // 17 is the length of the heading with its tab and line break, so the tail starts right after
    // it. Comparing the tail for equality also proves that the loader lines end the summary.
    const std::string tail = summary.substr(summary.find("\tVeltrax Loaders\n") + 17);
    EXPECT_EQ(tail, c.loader_part) << c.present << c.loaded;
    EXPECT_NE(summary.find(c.permissions), std::string::npos) << summary;
  }
}


TEST(ReviewSummary, ColumnsOfEachLine) {
  struct Case {
    const char* line;
    const char* label;
    int tabs;
  };
  // A label needs a tab before it and a colon after it: "FTP settings:" lacks the tab and "Veltrax
  // Loaders" the colon, so both come back without one. The first colon ends the label, which keeps
  // the one before 2121 in the value.
  const Case cases[] = {
      {"\tHost:\t\tftp.example.com:2121", "Host:", 2},
      {"\tPassword:\t********", "Password:", 1},
      {"\tPassword:\t", "Password:", 1},  // no password: an empty value
      {"\tRun-time Loading:\tyes", "Run-time Loading:", 1},
      {"\tLocal install", "", 0},
      {"\tVeltrax Loaders", "", 0},
      {"FTP settings:", "", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const SummaryColumns columns = summary_columns(c.line);
    EXPECT_EQ(columns.label, c.label) << c.line;
    EXPECT_EQ(columns.tabs_before_value, c.tabs) << c.line;
  }
}

// The encryption line tells what the connections of this run showed.
TEST(ReviewSummary, EncryptionLineFollowsWhatTheServerDid) {
  // What was seen matters only for tls_if_offered, whose outcome is open until a connection is
  // made. The other two modes state their result from the setting alone.
  struct Case {
    FtpSecurity mode;
    bool tls_seen, plain_seen;
    const char* line;
  } cases[] = {
      {FtpSecurity::tls_if_offered, false, false, "\tEncryption:\tTLS when the server offers it\n"},
      {FtpSecurity::tls_if_offered, true, false, "\tEncryption:\tTLS\n"},
      {FtpSecurity::tls_if_offered, false, true,
       "\tEncryption:\tnot encrypted (the server does not offer TLS)\n"},
      {FtpSecurity::tls_required, false, false, "\tEncryption:\tTLS\n"},
      {FtpSecurity::plain, false, true, "\tEncryption:\tnot encrypted (plain FTP chosen)\n"},
  };
  for (const Case& k : cases) {
    // Notes are kept per server and outlast a case; the TLS noted in the second case would
    // otherwise still be there in the third.
    reset_ftp_security_state();
    InstallSettings s = remote_settings();
    s.ftp_security = k.mode;
    // The key must come from the same host and port as the settings, or the summary would not find
    // the notes.
    const std::string server = ftp_server_key(s.ftp_host, s.ftp_port);
    if (k.tls_seen) note_tls_server(server);
    if (k.plain_seen) note_plain_login(server);
    const std::string summary = review_summary(s, ServerCaps{});
    EXPECT_NE(summary.find(k.line), std::string::npos) << summary;
  }
  reset_ftp_security_state();
}

// Over SFTP the connection is always encrypted by SSH, whatever FTP security was set.
TEST(ReviewSummary, SftpShowsItsProtocolAndSsh) {
  InstallSettings s = remote_settings();
  s.sftp = true;
  s.ftp_port = 22;
  // Plain FTP is set on purpose, to show that it does not reach the encryption line.
  s.ftp_security = FtpSecurity::plain;
  const std::string summary = review_summary(s, ServerCaps{});
  EXPECT_NE(summary.find("SFTP settings:\n\tProtocol:\tSFTP (SSH)\n\tHost:\t\tftp.example.com:22\n"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\tEncryption:\tSSH\n\nSFTP Server Attributes:\n"), std::string::npos) << summary;
}

// A remote installation says which way the files go, right after what the server allows.
TEST(ReviewSummary, RemoteSaysHowTheFilesGoUp) {
  const InstallSettings s = remote_settings();
  // The second value is the reason for the choice; the expected upload line ends without it.
  const UploadWay archive{true, "the package asks for it"}, files{false, "the web test has not passed"};
  const std::string fast = review_summary(s, web_caps(), &archive);
  EXPECT_NE(fast.find("\tSet Permissions:\tyes\n\tUpload:\t\tas one archive, unpacked on the server\n\n"),
            std::string::npos)
      << fast;
  EXPECT_NE(review_summary(s, web_caps(), &files).find("\tUpload:\t\tfile by file\n"), std::string::npos);
  const SummaryColumns c = summary_columns("\tUpload:\t\tfile by file");
  EXPECT_EQ(c.label, "Upload:");
  EXPECT_EQ(c.tabs_before_value, 2);
  // A way is passed here too, so the missing line comes from the target being local.
  InstallSettings local;
  local.local_dir = "/srv/www/";
  EXPECT_EQ(review_summary(local, ServerCaps{}, &files).find("Upload:"), std::string::npos);
}

}  // namespace
}  // namespace tv
