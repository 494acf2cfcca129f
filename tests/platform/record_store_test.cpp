// The record store through its interface only, the same on every system: files on POSIX,
// the registry on Windows (record_store_posix_test.cpp and record_store_win_test.cpp test what
// is particular to each).
#include <gtest/gtest.h>

#include "platform/record_store.h"
#include "support/temp_record_roots.h"

namespace tv {
namespace {

// Each test writes through a RecordStore, flushes, and checks what a store reports afterwards.
// set_path picks the key that later reads, writes, deletions and listings work on, and an empty
// path goes back to the store's own key. Changes stay with their store until flush, so tests open
// a second store on the same roots to see what was really kept.
class RecordStoreTest : public ::testing::Test {
protected:
    tvtest::TempRecordRoots temp;
    const RecordRoots& roots = temp.roots();
};

TEST_F(RecordStoreTest, AwkwardNamesAndValuesRoundTrip) {
    const std::vector<std::string> texts = {
        "", "plain", "with space", "a=b", "[group]", "50%", "back\\slash", "line\nbreak\r\n", "tab\there",
        std::string("nul\0byte", 8), "\xE9t\xE9", "# not a comment", "s x=y",
    };
    {
        RecordStore s("Vendor", {"App", "a/b\\c.d"}, roots);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The empty text gets "_" as its key name but is still tried as a value name and as a
            // value.
            s.set_path({texts[i].empty() ? "_" : texts[i]});
            s.write_text(texts[i], texts[i]);
            s.write_int("n", static_cast<long long>(i) - 3);
            s.write_bool("f", i % 2 == 1);
        }
        ASSERT_TRUE(s.flush());
    }
    RecordStore s("Vendor", {"App", "a/b\\c.d"}, roots);
    EXPECT_EQ(s.sub_keys().size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        s.set_path({texts[i].empty() ? "_" : texts[i]});
        EXPECT_EQ(s.read_text(texts[i]), std::optional<std::string>(texts[i])) << i;
        // The integers run from -3 to 9 for the 13 texts, so the fallback 1000 can only mean a
        // missing value.
        EXPECT_EQ(s.read_int("n", 1000), static_cast<long long>(i) - 3);
        EXPECT_EQ(s.read_bool("f", false), i % 2 == 1);
    }
    s.set_path({"plain"});
    EXPECT_EQ(s.read_text("missing"), std::nullopt);
    EXPECT_EQ(s.read_int("missing", 21), 21);
    EXPECT_TRUE(s.read_bool("missing", true));
    RecordStore other("Vendor", {"App", "a"}, roots);
    EXPECT_TRUE(other.sub_keys().empty()) << "a/b\\c.d is one key, not a path below \"a\"";
}

TEST_F(RecordStoreTest, ConcurrentWritersLoseNothing) {
    RecordStore a("Vendor", {"App"}, roots), b("Vendor", {"App"}, roots);
    a.set_path({"from-a"});
    a.write_text("v", "1");
    b.set_path({"from-b"});
    b.write_text("v", "2");
    // Both stores were opened before either flush, so each flush has to merge its own changes into
    // what is there, not replace it.
    ASSERT_TRUE(a.flush());
    ASSERT_TRUE(b.flush());  // b read the file before a wrote it
    b.set_path({});
    EXPECT_EQ(b.sub_keys(), (std::vector<std::string>{"from-a", "from-b"}));

    a.set_path({});
    ASSERT_TRUE(a.delete_sub_key("from-a"));
    ASSERT_TRUE(a.flush());
    RecordStore c("Vendor", {"App"}, roots);
    EXPECT_EQ(c.sub_keys(), std::vector<std::string>{"from-b"});
}

TEST_F(RecordStoreTest, DeleteRemovesWholeSubtreeOnly) {
    RecordStore s("Vendor", {"App"}, roots);
    s.set_path({"k", "deep"});
    s.write_text("v", "1");
    s.set_path({"k"});
    s.write_text("v", "1");
    // "k2" begins with "k", so a deletion that matched by prefix would take it too.
    s.set_path({"k2"});
    s.write_text("v", "1");
    s.set_path({});
    EXPECT_TRUE(s.delete_sub_key("k"));
    EXPECT_EQ(s.sub_keys(), std::vector<std::string>{"k2"});
    ASSERT_TRUE(s.flush());
}

}  // namespace
}  // namespace tv
