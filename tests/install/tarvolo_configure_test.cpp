// tarvolo-install --configure, --set-config and --get-config on installations it made: in a
// local folder, and on the loopback FTP server (with the PHP server for the installation).
#include <gtest/gtest.h>

#include "install_rig.h"
#include "platform/record_store.h"

namespace tvtest {
namespace {

// The \r\n line ends are part of the test: the files are compared byte for byte, so a conversion
// on the way in or out would show.
const std::string kConfig = "<?php\r\n$db_host = 'localhost';\r\n";
const std::string kMail = "[mail]\nhost=\n";

// The package with two configuration files, installed by the program itself.
class TarvoloConfigure : public ::testing::Test {
 protected:
  // Each test gets a new fixture, so records, logs and state start empty.
  TempDir records{"tarvolo-configure-records"};
  TempDir logs{"tarvolo-configure-logs"};
  TempDir state{"tarvolo-configure-state"};
  TempDir inputs{"tarvolo-configure-inputs"};
  // Adds two random files, of 1000 and 1000 + 1013 = 2013 bytes, to the configuration files. The
  // second path is written with a backslash and the program is expected to list it as
  // conf/mail.ini. Only config.php asks for a file mode.
  Package pkg{2, 1000, false, false,
              {{"app/config.php", kConfig}, {"app/conf/mail.ini", kMail}},
              R"(, "config_files": [{"path": "config.php", "source": "app/config.php", "mode": "640"},
                                    {"path": "conf\\mail.ini", "source": "app/conf/mail.ini"}])"};

  // The FTP password goes through the environment because the program refuses it on the command
  // line.
  std::vector<std::pair<std::string, std::string>> env(const std::string& ftp_password = "secret") {
    return {{"TARVOLO_FTP_PASSWORD", ftp_password},
            {"XDG_STATE_HOME", state.path()},
            {"TARVOLO_RECORD_USER_DIR", records.path()},
            {"TARVOLO_RECORD_MACHINE_DIR", records.file("machine")}};
  }
  // Puts the package in front and the options behind. --no answers any question, so a run cannot
  // wait for input; the installation needs --yes and therefore does not go through here.
  RunResult tool(std::vector<std::string> args, const std::string& ftp_password = "secret") {
    args.insert(args.begin(), pkg.installer());
    args.insert(args.end(), {"--log-dir", logs.path(), "--no"});
    return Installer(args, env(ftp_password)).finish();
  }
  // Reads the steps back from the record store in this process. Unless exactly one target is
  // recorded the map stays empty, and looking up a step then gives false, so the checks for a
  // finished step fail.
  std::map<std::string, bool> saved_steps() {
    tv::RecordStore store("Veltrax", {"Tarvolo", "77", "Shop"},
                          tv::RecordRoots{records.path(), records.file("machine")});
    std::map<std::string, bool> out;
    const auto keys = store.sub_keys();
    if (keys.size() != 1) return out;
    store.set_path({keys[0]});
    // A step that was not written reads as false.
    for (const char* s : {"package_uploaded", "product_verified", "product_configured"})
      out[s] = store.read_bool(std::string("step: ") + s, false);
    return out;
  }
};

// Installs, lists, sets one file, gets it, sets the other: on a local folder and on FTP.
TEST_F(TarvoloConfigure, ConfigureSetAndGetLocalAndRemote) {
  // Both rounds run the same checks; only the target options and the place where the files are
  // found on disk differ.
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    TempDir local("tarvolo-configure-local");
    FtpServer ftp;
    fs::create_directories(ftp.root() + "/www");
    // Serves the FTP root, so what is uploaded to www can be reached under the www/ address during
    // the installation.
    PhpServer web(ftp.root());
    std::vector<std::string> target;
    std::string folder;
    if (remote) {
      target = {"--ftp-host", "127.0.0.1", "--ftp-port", std::to_string(ftp.port()), "--ftp-user",
                ftp.user(), "--ftp-dir", "www"};
      folder = ftp.root() + "/www/app/";
    } else {
      target = {"--local", local.path()};
      folder = local.path() + "/app/";
    }
    std::vector<std::string> install = target;
    // Only the installation is given the web address; the configuration runs that follow work
    // without it.
    if (remote) install.insert(install.end(), {"--http-url", web.url("www/")});
    install.insert(install.end(), {"--log-dir", logs.path(), "--yes"});
    install.insert(install.begin(), pkg.installer());
    // The local round leaves its own entry behind. With two of them saved_steps() would return
    // nothing in the remote round.
    fs::remove_all(records.path());  // the record of this target alone
    fs::create_directories(records.path());
    const RunResult installed = Installer(install, env()).finish();
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;

    // Appends to a copy, so that `target` stays the bare destination for the runs below.
    RunResult r = tool([&] { auto a = target; a.push_back("--configure"); return a; }());
    ASSERT_EQ(r.status, 0) << r.err;
    // The files are still as shipped, which counts as unconfigured.
    EXPECT_EQ(r.out, "config.php\tunconfigured\nconf/mail.ini\tunconfigured\n");

    const std::string edited = "<?php\r\n$db_host = 'db.example.com';\r\n";
    inputs.write("config.php", edited);
    auto args = target;
    args.insert(args.end(), {"--set-config", "config.php=" + inputs.file("config.php")});
    r = tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Setting a file prints the same list, now with the new state.
    EXPECT_EQ(r.out, "config.php\tconfigured\nconf/mail.ini\tunconfigured\n");
    EXPECT_TRUE(TempDir::read_file(folder + "config.php") == edited);
    EXPECT_TRUE(TempDir::read_file(folder + "conf/mail.ini") == kMail);
    // One file as shipped: not configured yet, and the installation's own steps are kept.
    auto steps = saved_steps();
    EXPECT_TRUE(steps["package_uploaded"]);
    EXPECT_FALSE(steps["product_configured"]);

    args = target;
    args.insert(args.end(), {"--get-config", "config.php"});
    r = tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // finish() puts the output together line by line and adds \n to each, so the text has to end
    // in a line break to compare equal. The \r before it is kept.
    EXPECT_TRUE(r.out == edited) << r.out;

    inputs.write("mail.ini", "[mail]\nhost=mail.example.com\n");
    args = target;
    // Both options in one run: the file is saved before it is read back, and the output is its
    // text instead of the list. The path is accepted with either slash.
    args.insert(args.end(), {"--set-config", "conf\\mail.ini=" + inputs.file("mail.ini"),
                             "--get-config", "conf/mail.ini"});
    r = tool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[mail]\nhost=mail.example.com\n");
    steps = saved_steps();
    EXPECT_TRUE(steps["package_uploaded"]);
    // True only now that both files differ from what was shipped.
    EXPECT_TRUE(steps["product_configured"]);
    if (remote) {
      const auto lines = ftp.command_lines();
      // The rename shows that the upload went to another name first and took its final one at the
      // end. The chmod comes from the mode that the package gives for config.php.
      EXPECT_NE(std::find(lines.begin(), lines.end(), "RNTO app/conf/mail.ini"), lines.end());
      EXPECT_NE(std::find(lines.begin(), lines.end(), "SITE chmod 640 \"app/config.php\""),
                lines.end());
    }
  }
}

TEST_F(TarvoloConfigure, FailuresAndExitStatuses) {
  FtpServer ftp;
  // The files are put on the server by hand, so these runs meet a product that has no record of an
  // installation.
  fs::create_directories(ftp.root() + "/www/app/conf");
  TempDir::write_file(ftp.root() + "/www/app/config.php", kConfig);
  TempDir::write_file(ftp.root() + "/www/app/conf/mail.ini", kMail);
  const std::vector<std::string> target = {"--ftp-host", "127.0.0.1", "--ftp-port",
                                           std::to_string(ftp.port()), "--ftp-user", ftp.user(),
                                           "--ftp-dir", "www"};
  inputs.write("new.php", "<?php // new\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string password;
    int status;
    std::string err;  // part of stderr
  };
  // Status 2 is for a wrong command line or an unknown file name, 1 for a run that failed on the
  // way, such as a refused login or an unreadable local file.
  const Case cases[] = {
      {"wrong password", {"--configure"}, "wrong", 1, "The FTP server refused the login."},
      {"unknown file", {"--get-config", "nope.php"}, "secret", 2,
       "The package has no configuration file nope.php; its configuration files are:\n  "
       "config.php\n  conf/mail.ini"},
      {"set without file", {"--set-config", "config.php"}, "secret", 2,
       "--set-config needs PATH=LOCALFILE"},
      {"local file missing", {"--set-config", "config.php=" + inputs.file("missing")}, "secret", 1,
       "Unable to read " + inputs.file("missing")},
      {"password on the command line", {"--configure", "--ftp-password", "x"}, "secret", 2,
       "passwords are never taken from the command line"},
      {"wrong password while saving", {"--set-config", "config.php=" + inputs.file("new.php")},
       "wrong", 1, "The FTP server refused the login."},
  };
  for (const Case& c : cases) {
    auto args = target;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = tool(args, c.password);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
    // A failed run must leave stdout empty, since a caller may take what is there for the list or
    // the file's text.
    EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
    // Two cases use "wrong" as the password, and it must not turn up at the end of a line of the
    // messages.
    EXPECT_EQ(r.err.find("wrong\n"), std::string::npos) << c.name;
  }
  // One of the cases tried to save with a refused login; the file on the server must still be the
  // shipped one.
  EXPECT_TRUE(TempDir::read_file(ftp.root() + "/www/app/config.php") == kConfig);

  // The upload is cut off: the old text stays, the run fails after its question (--no).
  FtpServer cutting(FtpServerOptions{ftp.user(), ftp.password(), ftp.root(),
                                     {"--drop-data-after", "4"}});
  auto args = target;
  // Index 3 is the value after --ftp-port. The cutting server has the same user, password and
  // root, so the run meets the same files.
  args[3] = std::to_string(cutting.port());
  args.insert(args.end(), {"--set-config", "config.php=" + inputs.file("new.php")});
  const RunResult r = tool(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("There was an error saving the configuration files:\n"), std::string::npos)
      << r.err;
  // --no declines the retry, so the run ends with status 1 instead of trying again.
  EXPECT_NE(r.err.find("Retry?\n> no (--no)"), std::string::npos) << r.err;
  EXPECT_TRUE(TempDir::read_file(ftp.root() + "/www/app/config.php") == kConfig);
  // The data goes to this name until it is complete, which is why config.php keeps its old text.
  // The partial file must be gone as well.
  EXPECT_FALSE(fs::exists(ftp.root() + "/www/app/.config.php.tarvolo-new"));
}

}  // namespace
}  // namespace tvtest
