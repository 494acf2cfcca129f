#include <gtest/gtest.h>

#include "transfer/encoders.h"

namespace tv {
namespace {

struct Case {
    std::string in, out;
};

TEST(Encoders, UrlEscapeKeepsOnlyLettersAndDigits) {
    const Case cases[] = {
        {"", ""},
        {"abcXYZ019", "abcXYZ019"},
        {"a b", "a%20b"},
        {"p@ss:w/rd", "p%40ss%3Aw%2Frd"},
        {"-._~", "%2D%2E%5F%7E"},
        {std::string("\xE9\x00\xff", 3), "%E9%00%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(url_escape(c.in), c.out) << c.in;
}

TEST(Encoders, UrlPathEscapeKeepsSlashesAndUnreservedOnly) {
    const Case cases[] = {
        {"", ""},
        {"app/my dir/a-b_c.~.php", "app/my%20dir/a-b_c.~.php"},
        {"x#1?q=%41;type=a", "x%231%3Fq%3D%2541%3Btype%3Da"},
        {"\xC3\xBC\t", "%C3%BC%09"},
    };
    for (const Case& c : cases) EXPECT_EQ(url_path_escape(c.in), c.out) << c.in;
}

TEST(Encoders, SpacesTo20TouchesOnlyBlanks) {
    EXPECT_EQ(spaces_to_20(" a  b%c\t"), "%20a%20%20b%c\t");
    EXPECT_EQ(spaces_to_20(""), "");
}

TEST(Encoders, FormEncode) {
    const Case cases[] = {
        {"a b", "a+b"},
        {"/x/y.php?cmd=ping&d=1", "/x/y.php?cmd=ping&d=1"},
        {":_-$(){}~", ":_-$(){}~"},
        {"\xE9", "%E9"},
        {"\n", "%0A"},
        {"+%@#", "%2B%25%40%23"},
        {std::string("\0", 1), "%00"},
    };
    for (const Case& c : cases) EXPECT_EQ(form_encode(c.in), c.out) << c.in;
}

TEST(Encoders, RedactLoginsHidesOnlyPasswords) {
    const Case cases[] = {
        {"ftp://bob:s3cret@host:21/dir", "ftp://bob:****@host:21/dir"},
        {"see http://u:p@w/x and ftp://a:b@c", "see http://u:****@w/x and ftp://a:****@c"},
        {"http://host/a:b@c", "http://host/a:b@c"},
        {"http://user@host/", "http://user@host/"},
        {"no address: a:b@c", "no address: a:b@c"},
        {"ftp://u:p@ss@h/", "ftp://u:****@h/"},
        {"http://", "http://"},
    };
    for (const Case& c : cases) EXPECT_EQ(redact_logins(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tv
