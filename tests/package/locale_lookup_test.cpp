/*
 * Checks which translation of a document LocaleFiles picks, using small language folders in a temp
 * folder. The tests fill the folders and pass the language list by hand, and files_in ties the two
 * together.
 */
#include "fixture.h"
#include "package/locale_files.h"

#include <filesystem>

using namespace tvtest;

namespace {
tv::LocaleFiles files_in(const TempDir& d, std::vector<std::string> languages) {
    tv::LocaleFiles lf;
    lf.dir = d.path() + "/locale-files/";
    lf.languages = std::move(languages);
    return lf;
}
}  // namespace

TEST(LocaleLookup, BareCodeThenOtherCountryThenPackage) {
    TempDir d;
    d.write("locale-files/pt/LICENSE.txt", "pt bare");
    // The length is given because a plain literal would stop at the zero byte: 5 + 1 + 7 = 13.
    d.write("locale-files/pt_PT/LICENSE.txt", std::string("pt PT\0ignored", 13));
    tv::LocaleFiles lf = files_in(d, {"pt_PT", "pt"});
    tv::Document doc{"LICENSE.txt", "package text"};
    EXPECT_EQ(tv::localized_text(lf, doc, "pt_BR"), "pt bare");
    // The list still names pt, but with its folder gone the search moves on to pt_PT.
    std::filesystem::remove_all(d.file("locale-files/pt"));
    EXPECT_EQ(tv::localized_text(lf, doc, "pt_BR"), "pt PT");  // up to the first zero byte
    EXPECT_EQ(tv::localized_text(lf, doc, "de_DE"), "package text");
    EXPECT_EQ(tv::localized_text(lf, tv::Document{"", "text"}, "pt_BR"), "");
}

TEST(LocaleLookup, DefaultLanguageOnlyWhenSet) {
    TempDir d;
    d.write("locale-files/fr/README.txt", "bonjour");
    tv::LocaleFiles lf = files_in(d, {"fr"});
    std::string out;
    EXPECT_FALSE(lf.lookup_document("", "README.txt", out));
    EXPECT_FALSE(lf.lookup_document("xx", "README.txt", out));
    lf.default_language = "fr";
    EXPECT_TRUE(lf.lookup_document("xx", "README.txt", out));
    EXPECT_EQ(out, "bonjour");
}

TEST(LocaleLookup, DocumentNamesThatArePathsAreNotFollowed) {
    TempDir d;
    d.write("secret.txt", "secret");
    d.write("locale-files/fr/x", "x");
    tv::LocaleFiles lf = files_in(d, {"fr"});
    std::string path;
    // From locale-files/fr this path leads to the secret.txt written above, so it is refused for
    // its form, not because the file is missing.
    EXPECT_FALSE(lf.find("../../secret.txt", "fr", path));
    EXPECT_FALSE(lf.find("x", "../fr", path));
}
