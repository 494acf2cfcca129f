// The pages' rules that need nothing but their input: how typed fields are read and refused,
// the package folder name, the target choice and the web address.
#include <gtest/gtest.h>

#include "engine/pages/ftp_account.h"
#include "engine/pages/http_settings.h"
#include "engine/pages/install_location.h"
#include "engine/pages/install_type.h"
#include "engine/dialogs/package_folder.h"
#include "engine/pages/page_helpers.h"
#include "package/package_info.h"
#include "platform/translate.h"

namespace tv {
namespace {

// These table-driven tests feed typed text to the page functions and compare what comes back, with
// no server, window or file system involved. FTP fields take two steps: read_ftp_fields turns them
// into FtpAccountDetails, and ftp_account_refusal judges those details, so the refusal cases
// depend on the reading rules as well. Refusals are returned as text, with an empty string meaning
// accepted. The translator is state shared by the whole process; the last test replaces it and has
// to put it back.
const char* const kNoUser = "Please enter a username and password,\nthen try again.";
const char* const kNoHost = "Please enter the address of an FTP server,\nthen try again.";
const char* const kAbsolute =
    "You have entered an absolute path for the install folder,\nbut an absolute path can not be "
    "used.\n\nPlease enter the path of the install folder relative to\nthe ftp account's home "
    "folder, then click Next to continue.";

// Bytes from 0x80 up must survive at the ends. Where char is signed, \xa9 is negative, so a plain
// "not above a blank" comparison would cut the last letter of caf\xc3\xa9 in half. Blanks inside
// the text stay, as in "a b".
TEST(PageFields, TrimDropsBlanksAndControlsAtTheEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"  my_folder  ", "my_folder"},
      {"\t\r\nwww\n", "www"},
      {"\x01host\x7f", "host"},
      {"a b", "a b"},
      {"   ", ""},
      {"", ""},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // a UTF-8 letter at the end is part of the name
      {"\xc3\xa9t\xc3\xa9 ", "\xc3\xa9t\xc3\xa9"},
  };
  for (const auto& [typed, read] : cases) EXPECT_EQ(trim_text(typed), read) << typed;
}

TEST(FtpAccountFields, ReadAsTheServerWantsThem) {
  struct Case {
    FtpAccountFields typed;
    FtpAccountDetails read;
  };
  // An empty port becomes 21, or 22 when the last field asks for SFTP; a typed port such as 2222
  // is kept either way. Folders get forward slashes and exactly one at the end: "www\htdocs" reads
  // as "www/htdocs/" and "a\b\" as "a/b/". An empty folder stays empty, because adding a slash
  // would turn the login folder into the server's root.
  const Case cases[] = {
      {{" ftp.example.com ", "", " anna ", " pw ", "www\\htdocs"},
       {"ftp.example.com", 21, "anna", "pw", "www/htdocs/"}},
      {{"h", "2121", "u", "", " public_html/ "}, {"h", 2121, "u", "", "public_html/"}},
      {{"h", " 990 ", "u", "p", ""}, {"h", 990, "u", "p", ""}},
      {{"h", "21", "u", "p", "a\\b\\"}, {"h", 21, "u", "p", "a/b/"}},
      {{"h", "", "u", "p", "", FtpSecurity::plain, true},
       {"h", 22, "u", "p", "", FtpSecurity::plain, true}},
      {{"h", "2222", "u", "p", "", FtpSecurity::tls_if_offered, true},
       {"h", 2222, "u", "p", "", FtpSecurity::tls_if_offered, true}},
  };
  for (const Case& c : cases) {
    const FtpAccountDetails d = read_ftp_fields(c.typed);
    EXPECT_EQ(d.sftp, c.read.sftp);
    EXPECT_EQ(d.host, c.read.host);
    EXPECT_EQ(d.port, c.read.port) << c.typed.port;
    EXPECT_EQ(d.user, c.read.user);
    EXPECT_EQ(d.password, c.read.password);
    EXPECT_EQ(d.folder, c.read.folder) << c.typed.folder;
  }
}

// Switching the protocol moves the port to the new protocol's standard one, unless the user
// typed a port of their own.
TEST(FtpAccountFields, ProtocolChangeSetsItsStandardPort) {
  struct Case {
    const char* port;
    bool to_sftp;
    const char* after;
  };
  // A port gives way when it is empty or the standard port of the protocol being left, compared
  // after trimming: " 21 " becomes 22 on the way to SFTP, while 2121 stays. A port that already is
  // the new protocol's standard one does not change.
  const Case cases[] = {
      {"21", true, "22"}, {"", true, "22"},     {" 21 ", true, "22"}, {"2121", true, "2121"},
      {"22", false, "21"}, {"", false, "21"}, {"2222", false, "2222"}, {"21", false, "21"},
      {"22", true, "22"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(port_for_protocol(c.port, c.to_sftp), c.after) << c.port << " " << c.to_sftp;
}

// The leading slash has to go, since ftp_account_refusal would reject the chosen folder as
// absolute. "/" becomes empty, which stands for the login folder itself. No slash is added at the
// end here; read_ftp_fields does that when the field is read.
TEST(FtpAccountFields, BrowsedFolderIsRelativeToTheLoginFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", ""}, {"/public_html", "public_html"}, {"/a/b c", "a/b c"}, {"", ""}};
  for (const auto& [chosen, field] : cases) EXPECT_EQ(browsed_ftp_folder(chosen), field) << chosen;
}

TEST(FtpAccountFields, RefusalsComeInTheirOrder) {
  struct Case {
    FtpAccountFields typed;
    const char* refusal;  // "" when accepted
    const char* login_refusal;
  };
  // The order is user name, host, folder, and an empty password is accepted. The folder is judged
  // after reading, so "\www\htdocs" is already "/www/htdocs/" and counts as absolute like "/www".
  // A drive such as "c:" is absolute too, but the colon in "www:8" comes after more than one
  // letter and is allowed.
  const Case cases[] = {
      {{"h", "", "u", "", "www"}, "", ""},
      {{"h", "", "u", "", ""}, "", ""},
      {{"h", "", "", "", "www"}, kNoUser, kNoUser},
      {{"", "", "", "", "/www"}, kNoUser, kNoUser},  // the user name is asked for first
      {{"", "", "u", "", "www"}, kNoHost, kNoHost},
      {{"h", "", "u", "", "\\www\\htdocs"}, kAbsolute, ""},
      {{"h", "", "u", "", "/www"}, kAbsolute, ""},
      {{"h", "", "u", "", "C:\\www"}, kAbsolute, ""},
      {{"h", "", "u", "", "c:"}, kAbsolute, ""},
      {{"h", "", "u", "", "www:8"}, "", ""},
  };
  for (const Case& c : cases) {
    const FtpAccountDetails d = read_ftp_fields(c.typed);
    EXPECT_EQ(ftp_account_refusal(d), c.refusal) << c.typed.folder;
    // The Browse button only needs the login; the folder is what it will choose.
    EXPECT_EQ(ftp_account_refusal(d, false), c.login_refusal) << c.typed.folder;
  }
}

// Absolute paths are accepted here, unlike in the FTP folder field. A blank field must stay empty:
// with the trailing slash added it would name the root of the file system.
TEST(InstallLocationField, ReadWithSlashesAndATrailingOne) {
  const std::pair<std::string, std::string> cases[] = {
      {" /srv/www ", "/srv/www/"},
      {"/srv/www/", "/srv/www/"},
      {"\\srv\\www", "/srv/www/"},
      {"relative/dir", "relative/dir/"},
      {"  ", ""},
  };
  for (const auto& [typed, read] : cases) EXPECT_EQ(read_local_folder(typed), read) << typed;
}

TEST(WebAddress, NormalisedWithSchemeAndTrailingSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"example.com/app", "http://example.com/app/"},
      {"HTTPS://example.com", "HTTPS://example.com/"},
      {"  http://example.com/shop/  ", "http://example.com/shop/"},
      {"https://example.com/", "https://example.com/"},
      {"Http://x", "Http://x/"},
      {"http://", "http://"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [typed, stored] : cases) {
    EXPECT_EQ(normalize_web_address(typed), stored) << typed;
    // Reading a stored address again changes nothing.
    EXPECT_EQ(normalize_web_address(stored), stored) << typed;
  }
}

TEST(PackageFolderName, CleanedOrRefusedAsTheDialogDoes) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* name;
  };
  // After trimming, one separator is taken off at either end, and what is left is judged. "//"
  // loses both and becomes the accepted empty name, "//x" still holds a slash and is refused, and
  // "/../" shrinks to the refused "..". Three dots are an ordinary name.
  const Case cases[] = {
      {"  my_folder  ", true, "my_folder"},
      {"my_folder/", true, "my_folder"},
      {"/my_folder", true, "my_folder"},
      {"\\my_folder", true, "my_folder"},
      {"/my_folder\\", true, "my_folder"},
      {"", true, ""},
      {"   ", true, ""},
      {"/", true, ""},
      {"//", true, ""},
      {"...", true, "..."},
      {"caf\xc3\xa9", true, "caf\xc3\xa9"},
      {"my folder", false, ""},
      {".", false, ""},
      {"..", false, ""},
      {"/../", false, ""},
      {"a:b", false, ""},
      {"//x", false, ""},
      {"a/b", false, ""},
      {"a\\b", false, ""},
      {"a\"b", false, ""},
      {"a'b", false, ""},
      {"a*b", false, ""},
      {"a<b", false, ""},
      {"a>b", false, ""},
      {"a?b", false, ""},
      {"a|b", false, ""},
      // Control characters would reach FTP commands and web addresses.
      {"a\r\nDELE x", false, ""},
      {"a\tb", false, ""},
  };
  for (const Case& c : cases) {
    // The starting value shows that a refusal leaves the caller's name untouched, while an
    // accepted empty name really overwrites it.
    std::string name = "before";
    EXPECT_EQ(clean_package_folder_name(c.typed, name), c.accepted) << c.typed;
    EXPECT_EQ(name, c.accepted ? c.name : "before") << c.typed;
  }
  EXPECT_EQ(package_folder_name_refusal(),
            "Please enter a valid name for the package folder.\nThe name can be empty or a short "
            "string like 'my_folder'.");
}

TEST(PackageFolderName, GivenWithoutTheDialog) {
  const std::string not_allowed = "This package does not allow its folder to be renamed.";
  struct Case {
    bool allow;
    const char* typed;
    std::string refusal;
    const char* name;
  };
  // With renaming forbidden, the typed name is cleaned before it is compared with the archive's
  // folder, so "shop/" still counts as "shop". An invalid name like "../up" then gets the renaming
  // refusal, not the one about valid names, and an empty name counts as a rename.
  const Case cases[] = {
      {true, "my_shop", "", "my_shop"},
      {true, "", "", ""},
      {true, " shop/ ", "", "shop"},
      {true, "../up", package_folder_name_refusal(), ""},
      {false, "shop", "", "shop"},
      {false, "shop/", "", "shop"},
      {false, "other", not_allowed, ""},
      {false, "", not_allowed, ""},
      {false, "../up", not_allowed, ""},
  };
  for (const Case& c : cases) {
    PackageInfo p;
    p.archive_folder_name = "shop";
    p.allow_folder_rename = c.allow;
    std::string name;
    EXPECT_EQ(choose_package_folder(p, c.typed, name), c.refusal) << c.typed;
    EXPECT_EQ(name, c.name) << c.typed;
  }
}

TEST(PackageFolderName, LocationTextsOfBothTargetPages) {
  struct Case {
    const char* name;
    bool remote;
    const char* archive_folder;
    bool allow;
    const char* information;
    const char* label;
    bool change;
  };
  // The name decides between the two kinds of text; the target matters only when the name is
  // empty, choosing between uploading and saving. The change option needs both permission to
  // rename and a folder in the archive. In "100%s" the name must be inserted as a value, because
  // reading it as a format would look for an argument that does not exist.
  const Case cases[] = {
      {"shop", true, "shop", true, "This installer will create an install folder called 'shop'",
       "Create install folder in:", true},
      {"shop", false, "shop", true, "This installer will create an install folder called 'shop'",
       "Create install folder in:", true},
      {"", true, "shop", true,
       "This installer will upload files and folders to the location specified below.",
       "Upload files into folder:", true},
      {"", false, "shop", true,
       "This installer will save files and folders into the location specified below.",
       "Save files into folder:", true},
      // A package without a folder of its own has nothing to rename.
      {"", true, "", true,
       "This installer will upload files and folders to the location specified below.",
       "Upload files into folder:", false},
      {"shop", true, "shop", false, "This installer will create an install folder called 'shop'",
       "Create install folder in:", false},
      {"100%s", true, "shop", true,
       "This installer will create an install folder called '100%s'", "Create install folder in:",
       true},
  };
  for (const Case& c : cases) {
    PackageInfo p;
    p.archive_folder_name = c.archive_folder;
    p.allow_folder_rename = c.allow;
    const LocationTexts t = location_texts(p, c.name, c.remote);
    EXPECT_EQ(t.information, c.information);
    EXPECT_EQ(t.folder_label, c.label);
    EXPECT_EQ(t.change_shown, c.change) << c.name << " " << c.archive_folder << " " << c.allow;
  }
}

TEST(InstallType, RemoteUnlessThisMachineIsChosenAndOffered) {
  struct Case {
    bool offered, this_machine;
    TargetChoice choice;
  };
  // Asking for this machine when the package does not offer it has a result of its own, so the
  // caller can tell it from a remote choice instead of silently installing elsewhere.
  const Case cases[] = {
      {true, false, TargetChoice::remote},
      {true, true, TargetChoice::local},
      {false, false, TargetChoice::remote},
      {false, true, TargetChoice::local_not_offered},
  };
  for (const Case& c : cases) {
    PackageInfo p;
    p.offer_local_install = c.offered;
    EXPECT_EQ(choose_target(p, c.this_machine), c.choice) << c.offered << c.this_machine;
  }
}

// Every literal piece of a composed page text goes through the lookup; values do not.
TEST(PageTexts, EachLiteralPieceIsTranslated) {
  // The brackets make each lookup visible in the result. The step passed to please_wait already
  // carries its own, so "<<Step>>" would reveal a second translation.
  set_translator([](const std::string& t) { return "<" + t + ">"; });
  EXPECT_EQ(please_wait("<Step>"), "<Please wait>: <Step>");
  EXPECT_EQ(please_wait(""), "<Please wait>");
  EXPECT_EQ(with_retry_hint("Refused"),
            "Refused\n\n<Please check settings then click Next to try again.>");
  PackageInfo p;
  p.archive_folder_name = "shop";
  p.allow_folder_rename = true;
  EXPECT_EQ(location_texts(p, "a%sb", true).information,
            "<This installer will create an install folder called 'a%sb'>");
  // Fresh details have no user name, so the first refusal in the order is the one returned.
  FtpAccountDetails d;
  EXPECT_EQ(ftp_account_refusal(d), std::string("<") + kNoUser + ">");
  // A translation that would read arguments that are not there is not used.
  set_translator([](const std::string& t) { return t + " %s"; });
  // The translated pattern asks for a third value where two are given, so the untranslated pattern
  // is filled with 4 and 23 instead.
  EXPECT_EQ(fill_numbers("(step %i of %i)", 4, 23), "(step 4 of 23)");
  // Without this, later tests in the same process would get " %s" appended to the texts they
  // compare.
  set_translator(nullptr);
}

}  // namespace
}  // namespace tv
