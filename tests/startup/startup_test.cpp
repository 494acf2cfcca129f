// The start of a run without windows: the stub's command line, the message of each failed
// start with its semaphore timing, the interface language and its catalog, the opener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/startup/startup.h"
#include "platform/message_catalog.h"
#include "platform/shell_open.h"
#include "platform/translate.h"
#include "state/installer_log.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace tv {
namespace {

using tvtest::TempDir;

// The program name counts, so a valid list has four or six entries. The fifth of six is a filler:
// both "anything" and "-" pass, and no field is compared with it. Five entries fail, since the
// presets path can only come sixth, after the filler.
TEST(StartupCommandLine, CountsAndArguments) {
  struct Case { std::vector<std::string> argv; bool ok; };
  const Case cases[] = {
      {{"drv", "setup.exe", "4"}, false},
      {{"drv", "setup.exe", "4", "2", "x"}, false},
      {{"drv", "setup.exe", "4", "2", "x", "p.txt", "y"}, false},
      {{}, false},
      {{"drv", "setup.exe", "4", "2"}, true},
      {{"drv", "setup.exe", "4", "2", "anything", "p.txt"}, true},
  };
  // Each case has a different number of arguments, so the count alone tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(parse_command_line(c.argv).has_value(), c.ok) << c.argv.size();
  const auto six = parse_command_line({"/opt/d/driver", "/home/u/setup.exe", "4", "2", "-", "/tmp/p"});
  ASSERT_TRUE(six);
  EXPECT_EQ(six->driver_path, "/opt/d/driver");
  EXPECT_EQ(six->installer_path, "/home/u/setup.exe");
  EXPECT_EQ(six->version_major, "4");
  EXPECT_EQ(six->version_minor, "2");
  EXPECT_EQ(six->presets_path, "/tmp/p");
  // Four entries leave the presets path empty. Dereferencing straight away relies on that count
  // being accepted, as the table above checks.
  EXPECT_EQ(parse_command_line({"d", "s", "1", "0"})->presets_path, "");
}

TEST(StartupCommandLine, InstallerPathChecks) {
  TempDir d;
  const std::string file = d.write("setup.exe", "x");
  StartupArgs a;
  // A fresh StartupArgs has an empty installer path. That is a failure of its own: nothing was
  // given, as opposed to a path that leads to no file.
  EXPECT_EQ(check_installer_path(a), StartupFailure::installer_missing);
  a.installer_path = d.file("gone.exe");
  EXPECT_EQ(check_installer_path(a), StartupFailure::installer_not_found);
  a.installer_path = d.path();  // a folder is no installation file
  EXPECT_EQ(check_installer_path(a), StartupFailure::installer_not_found);
  a.installer_path = file;
  EXPECT_EQ(check_installer_path(a), std::nullopt);
}

TEST(StartupMessages, TextCaptionIconAndSemaphore) {
  struct Case {
    StartupFailure failure;
    const char* caption;
    const char* text;
    MessageIcon icon;
    // When the semaphore is released relative to the message: before it, after it, or not at all.
    // Both installer path failures release first, while a corrupt installer releases once the
    // message is done.
    SemaphoreRelease release;
  };
  const Case cases[] = {
      {StartupFailure::bad_arguments, "Setup", "Please specify the correct startup parameters, and retry.",
       MessageIcon::warning, SemaphoreRelease::never},
      {StartupFailure::installer_missing, "Tarvolo",
       "Please specify the path of the installation executable on the command line.",
       MessageIcon::warning, SemaphoreRelease::before_message},
      {StartupFailure::installer_not_found, "Tarvolo", "Installation file not found at:\n/x/setup.exe",
       MessageIcon::warning, SemaphoreRelease::before_message},
      {StartupFailure::corrupt_installer, "Setup",
       "This installer appears to be corrupt.\n\nPlease contact the provider of this product\nto "
       "obtain a new copy.\n",
       MessageIcon::warning, SemaphoreRelease::after_message},
      {StartupFailure::crash, "Setup",
       "This installer has encountered a problem and must close.\n\nPlease contact the provider of "
       "this installer, quoting your\ncomputer model and operating system.",
       MessageIcon::error, SemaphoreRelease::never},
  };
  for (const Case& c : cases) {
    // All cases get the same product name and path. The two failures about the installation file
    // take the name as caption, and the not-found text alone contains the path.
    const StartupMessage m = startup_message(c.failure, "Tarvolo", "/x/setup.exe");
    EXPECT_EQ(m.caption, c.caption) << c.text;
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.icon, c.icon) << c.text;
    EXPECT_EQ(m.release, c.release) << c.text;
  }
}

// A catalog compiled by msgfmt from a .po written here, placed where the package puts it.
std::string make_catalog(const TempDir& d, const std::string& language, const std::string& po) {
  const std::string po_path = d.write("po/" + language + ".po", po);
  const std::string folder = d.file("prog/locale/" + language + "/LC_MESSAGES");
  // msgfmt does not create the folder of its output file, so it must exist before the run.
  std::filesystem::create_directories(folder);
  const std::string mo = folder + "/driver.mo";
  tvtest::ChildProcess msgfmt({"/usr/bin/msgfmt", "-o", mo, po_path});
  // ASSERT macros cannot be used in a function that returns a value. A failed compile is therefore
  // only recorded, and the caller still gets the path of a file that may not exist.
  EXPECT_EQ(msgfmt.wait(std::chrono::seconds(20)), 0);
  return mo;
}

// The entry with the empty msgid is the catalog's header, which names the charset. The last entry
// has no translation on purpose, so that lookups of it must fall back to the original text.
const char* kGermanPo = R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Setup"
msgstr "Installation"

msgid "Installation file not found at:\n%s"
msgstr "Installationsdatei nicht gefunden:\n%s"

msgid "Untranslated"
msgstr ""
)";

TEST(StartupLanguage, SystemLanguageThenPackageDefault) {
  TempDir d;
  const std::string de = make_catalog(d, "de", kGermanPo);
  const std::string br = make_catalog(d, "pt_BR", "msgid \"Setup\"\nmsgstr \"Instalar\"\n");
  // The folder has a trailing slash here and none in the next test, so both forms must work. The
  // expected catalog paths have a single slash after "prog" and are compared as strings.
  const std::string prog = d.file("prog/");
  struct Case { const char* system; const char* fallback; const char* language; std::string catalog; };
  const Case cases[] = {
      {"de_DE", "en", "de", de},        // the bare language's catalog
      {"de", "en", "de", de},
      {"pt_BR", "en", "pt_BR", br},     // the full name first
      {"fr_FR", "en", "en", ""},        // no catalog: the package's default, untranslated
      {"fr_FR", "de", "de", de},        // the default language's catalog
      {"", "de", "de", de},
      {"", "", "", ""},
      {"../de", "", "", ""},            // never a path out of the catalog folder
  };
  for (const Case& c : cases) {
    // With "de_DE" there is no folder of that name, so the part before the underscore is tried and
    // "de" is found. With "fr_FR" and "en" nothing is found at all: the language is still "en",
    // with an empty catalog path.
    const LanguageChoice got = choose_language(prog, c.system, c.fallback);
    EXPECT_EQ(got.language, c.language) << c.system << " / " << c.fallback;
    EXPECT_EQ(got.catalog_path, c.catalog) << c.system << " / " << c.fallback;
  }
}

TEST(StartupLanguage, TheChosenCatalogIsTheCoresTranslation) {
  TempDir d;
  make_catalog(d, "de", kGermanPo);
  const char* old = std::getenv("LC_ALL");
  // The value is copied because setenv may invalidate the pointer from getenv. After this, the
  // pointer only tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  // The encoding after the dot is cut off, which leaves a name that can be matched with a catalog
  // folder.
  EXPECT_EQ(system_messages_locale(), "de_DE");
  const LanguageChoice choice = init_language(d.file("prog"), "en");
  EXPECT_EQ(choice.language, "de");
  EXPECT_EQ(tr("Setup"), "Installation");
  EXPECT_EQ(tr("Untranslated"), "Untranslated");
  // The message is looked up with its %s still in place and the path is filled in afterwards;
  // otherwise no catalog entry would match.
  EXPECT_EQ(startup_message(StartupFailure::installer_not_found, "P", "/a").text,
            "Installationsdatei nicht gefunden:\n/a");
  // The catalog in use is shared by the whole process. An empty one is put back so that tests
  // expecting the English texts do not depend on the order of the run.
  use_catalog(MessageCatalog{});
  EXPECT_EQ(tr("Setup"), "Setup");
  setenv("LC_ALL", "C", 1);
  // The "C" locale names no language. The empty result is what makes choose_language go to the
  // package's default.
  EXPECT_EQ(system_messages_locale(), "");
  if (old) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
}

TEST(StartupLanguage, DamagedCatalogsLoadNothing) {
  TempDir d;
  const std::string good = TempDir::read_file(make_catalog(d, "de", kGermanPo));
  std::string far_offset = good;
  far_offset[12] = char(0x7f);  // the originals' table beyond the file
  // The cut at 40 bytes leaves the 28-byte header of the .mo format whole and breaks off in the
  // string tables after it, so checking the header alone is not enough.
  const std::string cases[] = {"", "not a catalog at all, just text", good.substr(0, 40), far_offset};
  for (const std::string& bytes : cases) {
    MessageCatalog c;
    EXPECT_FALSE(c.load(d.write("bad.mo", bytes))) << bytes.size();
    EXPECT_TRUE(c.empty());
  }
  // The undamaged bytes take the same way through a file and must load, which shows that the
  // refusals above come from the damage.
  MessageCatalog c;
  ASSERT_TRUE(c.load(d.write("good.mo", good)));
  ASSERT_NE(c.find("Setup"), nullptr);
  EXPECT_EQ(*c.find("Setup"), "Installation");
  EXPECT_EQ(c.find("Untranslated"), nullptr);  // an empty translation is none
}

// The desktop opener is started with the target as one argument, never through a shell.
TEST(ShellOpenService, DesktopOpenerGetsTheTargetAsItIs) {
  TempDir d;
  const std::string seen = d.file("seen.txt");
  // This script takes the opener's name and writes down its argument count and first argument. A
  // target split at its space would give a count above 1.
  d.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + seen + "'\n");
  std::filesystem::permissions(d.file("bin/xdg-open"), std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The folder goes in front so that the script is found before an installed xdg-open.
  setenv("PATH", (d.file("bin") + ":" + path).c_str(), 1);
  DesktopShellOpen opener;
  // A shell would split this at the space, end the command at the semicolon, run the part in $( )
  // and strip the quotes.
  const std::string target = "http://example.test/a b;$(touch x)?q=1&r='2'";
  EXPECT_TRUE(opener.open(target));
  // The script writes from a process of its own, so its file is polled instead of being read right
  // after open().
  EXPECT_TRUE(tvtest::wait_until([&] { return !TempDir::read_file(seen).empty(); },
                                 std::chrono::seconds(10)));
  EXPECT_EQ(TempDir::read_file(seen), "1|" + target);
  // A leading dash would make the opener read the target as an option. Empty targets and those
  // with a line break are refused too.
  for (const char* refused : {"", "--help", "-x", "a\nb"}) EXPECT_FALSE(opener.open(refused)) << refused;
  setenv("PATH", path.c_str(), 1);
}

TEST(ShellOpenService, TestsPutTheirOwnOpener) {
  struct Recording : ShellOpen {
    std::vector<std::string> opened;
    bool open(const std::string& t) override { opened.push_back(t); return true; }
  } rec;
  set_shell_open(&rec);
  EXPECT_TRUE(shell_open().open("/var/log"));
  // The recorder lives on this test's stack, so it must be taken out before the test ends. A null
  // pointer brings the desktop opener back, as the last check shows.
  set_shell_open(nullptr);
  EXPECT_EQ(rec.opened, std::vector<std::string>{"/var/log"});
  EXPECT_NE(dynamic_cast<DesktopShellOpen*>(&shell_open()), nullptr);
}

}  // namespace
}  // namespace tv
