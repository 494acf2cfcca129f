/*
 * Encodes item stores in memory, writes them to a temp folder and checks how they are read back,
 * both as PackageInfo fields and directly through ItemStore. Sound stores show how values convert
 * and how lists are numbered. Damaged, closed or absent stores must answer as if the item were not
 * there. Lookups give an empty result by default and throw only when the caller asks for the item
 * to exist.
 */
#include <functional>
#include <stdexcept>

#include "fixture.h"
#include "package/item_store.h"
#include "package/locale_files.h"
#include "package/package_info.h"

using namespace tvtest;
using tvpack::StoreItem;

namespace {
tv::PackageInfo load_store(const TempDir& d, const std::string& store_bytes) {
    tv::PackageInfo info;
    info.info_file_path = d.write("store", store_bytes);
    tv::LocaleFiles lf;
    // The result of load is dropped on purpose of comparison: callers judge a damaged store by the
    // fields of the returned info.
    info.load(lf, tv::PackageLoadOptions{d.path(), "", false});
    return info;
}
}  // namespace

TEST(ItemStore, EmptyIndexIsAnEmptyPackage) {
    TempDir d;
    tv::PackageInfo before;
    // True before loading and false after an empty store: load overwrites this default even when
    // the store has no item for it.
    EXPECT_TRUE(before.offer_local_install);
    tv::PackageInfo p = load_store(d, tvpack::encode_item_store({}));
    EXPECT_EQ(p.package_name, "");
    EXPECT_EQ(p.package_id, 0);
    EXPECT_FALSE(p.offer_local_install);
    EXPECT_FALSE(p.encoded_files);
}

TEST(ItemStore, ValuesAndConversions) {
    StoreItem minus_one = StoreItem::flag(1011, true);
    // One-byte and two-byte numbers are signed when read: 0xFF comes back as -1 and 0xFFFE as -2,
    // the item_count checked below.
    minus_one.number = 0xFF;
    StoreItem int16;
    int16.id = 1055;
    int16.type = StoreItem::Int16;
    int16.number = 0xFFFE;
    StoreItem empty_blob = StoreItem::blob(1002, "not read", 0);
    // The declared size decides how much a blob yields. Eight stored characters with size 0 give
    // an empty text, and ten with size 4 give "0123".
    empty_blob.declared_size = 0;
    StoreItem coding2 = StoreItem::blob(1015, "raw", 2);
    coding2.declared_size = 5;
    StoreItem long_zlib = StoreItem::blob(1062, "0123456789", 1);
    long_zlib.declared_size = 4;
    StoreItem store_as_text = StoreItem::text(1033, "4711");  // wrong type: integer default
    std::vector<StoreItem> items = {
        minus_one, int16, StoreItem::text(1000, ""), StoreItem::text(1081, "LICENSE"), empty_blob,
        StoreItem::text(1080, "README"), coding2, StoreItem::text(1063, "see http://example.com/notes"),
        long_zlib, StoreItem::flag(1064, false), store_as_text};
    TempDir d;
    tv::PackageInfo p = load_store(d, tvpack::encode_item_store(items));
    EXPECT_TRUE(p.encoded_files);
    EXPECT_EQ(p.item_count, -2);
    EXPECT_EQ(p.package_name, "");
    EXPECT_EQ(p.license.text, "");
    EXPECT_EQ(p.package_id, 0);
    EXPECT_TRUE(p.intro_file_offered);
    EXPECT_EQ(p.intro_file.text, "0123");

    tv::ItemStore s;
    ASSERT_TRUE(s.open(d.file("store")));
    EXPECT_EQ(s.get_value(1011).integer(), -1);
    // For coding 2 the stored "raw" is not handed out; the reader returns zero bytes of the
    // declared size, five here.
    EXPECT_EQ(s.read_blob(s.get_value(1015).blob), std::string(5, '\0'));
    EXPECT_EQ(s.read_blob(s.get_value(1002).blob), "");
    EXPECT_THROW(s.get_item(4242, true), std::runtime_error);
    EXPECT_THROW(s.get_value(4242, true), std::runtime_error);
    EXPECT_NO_THROW(s.get_item(1011).get_item(7, true));  // no child list: the empty item
}

TEST(ItemStore, ListsFollowChildNumbers) {
    // Children are looked up by number from 0 up to the child count, not in stored order. With
    // three children the numbers tried are 0, 1 and 2: a.php, b.php and an empty path for the gap.
    // Number 3, d.php, is not reached.
    StoreItem paths = StoreItem::list(1031, {StoreItem::text(1, "b.php"), StoreItem::text(0, "a.php"), StoreItem::text(3, "d.php")});
    StoreItem digests = StoreItem::list(1032, {StoreItem::text(0, "aa"), StoreItem::text(1, "bb")});
    TempDir d;
    tv::PackageInfo p = load_store(d, tvpack::encode_item_store({paths, digests}));
    ASSERT_EQ(p.config_files.size(), 3u);
    EXPECT_EQ(p.config_files[0].path, "a.php");
    EXPECT_EQ(p.config_files[1].path, "b.php");
    EXPECT_EQ(p.config_files[2].path, "");  // child 2 is missing
    EXPECT_EQ(p.config_file_digests, (std::vector<std::string>{"aa", "bb"}));
}

TEST(ItemStore, DamagedIndexesLoadAsEmptyWithoutCrashing) {
    StoreItem deep = StoreItem::text(1000, "deep");
    // Each turn wraps the item in one more list, giving 400 levels around the text; open must
    // refuse such nesting.
    for (int i = 0; i < 400; ++i) deep = StoreItem::list(i, {deep});
    std::string good = tvpack::encode_item_store(
        {StoreItem::text(1000, "Name"), StoreItem::blob(1002, std::string(3000, 'L')),
         StoreItem::list(1031, {StoreItem::text(0, "c.php")})});
    TempDir d;
    tv::ItemStore s;
    EXPECT_FALSE(s.open(d.write("deep", tvpack::encode_item_store({deep}))));
    EXPECT_EQ(s.get_item(0).child_count(), 0u);
    for (size_t cut = 0; cut + 4 < good.size(); ++cut) {
        // Keep the index offset but lose bytes of the index.
        std::string bad = good.substr(0, cut) + good.substr(good.size() - 4);
        tv::PackageInfo p = load_store(d, bad);
        // The name comes back whole or not at all, whatever the cut; half a name would mean that
        // truncated bytes were taken for data.
        EXPECT_TRUE(p.package_name.empty() || p.package_name == "Name");
    }
    std::string huge_count = good;
    // Takes the low two bytes of the index offset, lowest first, which is enough while the store
    // stays below 65536 bytes. The uint8_t casts matter where char is signed: a byte above 0x7F
    // would otherwise extend its sign into the upper bits.
    size_t x = size_t(uint8_t(good[good.size() - 4])) | size_t(uint8_t(good[good.size() - 3])) << 8;
    // Four bytes of 0x7F make the count 2139062143, far more items than this small file could
    // hold.
    huge_count[x + 1] = huge_count[x + 2] = huge_count[x + 3] = huge_count[x + 4] = char(0x7F);
    EXPECT_FALSE(s.open(d.write("huge", huge_count)));
}

// A store that was never opened, or whose file is missing, or that was closed, answers like a
// store without the item: the empty item, or the documented error when the item must exist.
TEST(ItemStore, StoreWithoutAnIndexAnswersNotFound) {
    TempDir d;
    tv::ItemStore never_opened;
    tv::ItemStore missing_file;
    EXPECT_FALSE(missing_file.open(d.file("no-such-store")));
    tv::ItemStore closed;
    ASSERT_TRUE(closed.open(d.write("store", tvpack::encode_item_store({StoreItem::text(1000, "Shop")}))));
    closed.close();
    for (tv::ItemStore* s : {&never_opened, &missing_file, &closed}) {
        EXPECT_EQ(s->get_item(1000).child_count(), 0u);
        EXPECT_EQ(s->get_value(1000).kind, tv::ItemValue::none);
        // With no file to read from, the blob still has its full size of four, filled with zeros.
        EXPECT_EQ(s->read_blob(tv::ItemRef{0, 4, 4, 0}), std::string(4, '\0'));
        // The two lambdas have different types, so std::function is what lets both pairs sit in
        // one list.
        for (auto [lookup, text] :
             {std::pair<std::function<void()>, std::string>{[&] { s->get_item(1000, true); }, "get_item:: not found"},
              {[&] { s->get_value(1000, true); }, "get_value:: not found"}}) {
            try {
                lookup();
                ADD_FAILURE() << "no error for " << text;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), text);
            }
        }
    }
}
