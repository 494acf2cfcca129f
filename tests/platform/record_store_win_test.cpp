// The record store on Windows is the registry: where the keys are, the value types it writes
// and reads, names the registry cannot hold, its comparison without case, the machine store
// under HKEY_LOCAL_MACHINE, a key that cannot be written, and the roots from the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/record_store.h"
#include "platform/windows_support.h"
#include "support/scoped_env.h"
#include "support/temp_record_roots.h"

namespace tv {
namespace {

// One value as the registry holds it.
struct Raw {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    // Drops one terminating null if there is one, so values stored with and without it give the
    // same text. An odd last byte is lost in the division.
    std::wstring text() const {
        std::wstring t(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        if (!t.empty() && t.back() == L'\0') t.pop_back();
        return t;
    }
    // Gives 0 unless the data is exactly four bytes, so check the type as well before trusting a
    // 0. The copy avoids reading a DWORD through a byte pointer.
    std::uint32_t dword() const {
        std::uint32_t n = 0;
        if (data.size() == 4) std::memcpy(&n, data.data(), 4);
        return n;
    }
    std::int64_t qword() const {
        std::int64_t n = 0;
        if (data.size() == 8) std::memcpy(&n, data.data(), 8);
        return n;
    }
};

// Reads past the store, straight from the registry, so a test can check the type and bytes that
// were written. A missing key and a missing value both give std::nullopt.
std::optional<Raw> raw_value(HKEY hive, const std::string& key, const std::wstring& name) {
    HKEY h = nullptr;
    if (::RegOpenKeyExW(hive, to_wide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    Raw raw;
    DWORD size = 0;
    // With no buffer the call only reports the type and the size in bytes, which sizes the buffer
    // for the second call.
    LSTATUS r = ::RegQueryValueExW(h, name.c_str(), nullptr, &raw.type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
        raw.data.resize(size);
        r = ::RegQueryValueExW(h, name.c_str(), nullptr, &raw.type, raw.data.data(), &size);
        // The second call sets size to the bytes it really delivered, so the vector is cut to
        // that.
        raw.data.resize(size);
    }
    ::RegCloseKey(h);
    if (r != ERROR_SUCCESS) return std::nullopt;
    return raw;
}

// Tells whether the key opens for reading; a key that exists but refuses access counts as absent.
bool key_exists(HKEY hive, const std::string& key) {
    HKEY h = nullptr;
    if (::RegOpenKeyExW(hive, to_wide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    ::RegCloseKey(h);
    return true;
}

// Writes a value the way another program would; the Win32 error, ERROR_SUCCESS when written.
LSTATUS put_raw(HKEY hive, const std::string& key, const std::wstring& name, DWORD type, const void* data,
                DWORD size) {
    HKEY h = nullptr;
    // Creates the missing keys along the path, or opens the key if it is there, so callers need
    // not prepare anything.
    LSTATUS r = ::RegCreateKeyExW(hive, to_wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS) return r;
    r = ::RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(h);
    return r;
}

// Stores the text with its terminating null, counted in bytes: "42" is three wide characters, so 6
// bytes. For REG_MULTI_SZ the caller ends each string with its own null, and the one added here
// closes the list.
LSTATUS put_text(HKEY hive, const std::string& key, const std::wstring& name, const std::wstring& text,
                 DWORD type = REG_SZ) {
    return put_raw(hive, key, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

class RecordRegistry : public ::testing::Test {
protected:
    tvtest::TempRecordRoots temp;
    // Bound to the object above it, so temp must stay declared first: members are initialised in
    // the order of declaration.
    const RecordRoots& roots = temp.roots();
    // Where RecordStore("Vendor", {"App", "12", "Shop"}) keeps its keys, below the hive.
    std::string app_key() const { return roots.user_dir + "\\Vendor\\App\\12\\Shop"; }
};

// Writes one value for each case in the choice of type, looks at the raw registry data, then reads
// everything back through a second store. Text becomes REG_SZ, text that is not UTF-8 REG_BINARY,
// and integers and flags REG_DWORD or, where 32 unsigned bits are too few, REG_QWORD.
TEST_F(RecordRegistry, KeysValuesAndTypesAreTheRegistrysOwn) {
    {
        RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
        EXPECT_EQ(s.user_file(), "HKEY_CURRENT_USER\\" + app_key());
        EXPECT_EQ(s.machine_file(), "HKEY_LOCAL_MACHINE\\" + app_key());
        s.set_path({"install"});
        s.write_text("name", "Caf\xC3\xA9 Shop");
        s.write_text("empty", "");
        s.write_text("latin1", "\xE9t\xE9");  // not UTF-8: kept byte for byte
        s.write_int("port", 21);
        // 4294967295 is the largest number a REG_DWORD holds, so it is the last to stay in 32
        // bits.
        s.write_int("big", 4294967295LL);
        s.write_int("huge", 1LL << 40);
        // A REG_DWORD is unsigned: -5 kept in one would come back as 4294967291, so negative
        // numbers need the 64-bit type.
        s.write_int("negative", -5);
        s.write_bool("on", true);
        s.write_bool("off", false);
        // In the registry an empty value name means the key's default value.
        s.write_text("", "the key's default value");
        ASSERT_TRUE(s.flush());
    }
    const std::string key = app_key() + "\\install";
    auto name = raw_value(HKEY_CURRENT_USER, key, L"name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(name->text(), L"Caf\u00e9 Shop");
    // Nine characters and the null make ten. The é takes two bytes in the UTF-8 source but one
    // wide character here.
    EXPECT_EQ(name->data.size(), 10u * sizeof(wchar_t)) << "with its terminating null";
    EXPECT_EQ(raw_value(HKEY_CURRENT_USER, key, L"empty")->type, static_cast<DWORD>(REG_SZ));
    auto latin1 = raw_value(HKEY_CURRENT_USER, key, L"latin1");
    EXPECT_EQ(latin1->type, static_cast<DWORD>(REG_BINARY));
    // Exactly the three bytes, with no null added, since binary data carries its own length.
    EXPECT_EQ(std::string(latin1->data.begin(), latin1->data.end()), "\xE9t\xE9");
    auto port = raw_value(HKEY_CURRENT_USER, key, L"port");
    EXPECT_EQ(port->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(port->dword(), 21u);
    EXPECT_EQ(raw_value(HKEY_CURRENT_USER, key, L"big")->type, static_cast<DWORD>(REG_DWORD));
    auto huge = raw_value(HKEY_CURRENT_USER, key, L"huge");
    EXPECT_EQ(huge->type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(huge->qword(), 1LL << 40);
    auto negative = raw_value(HKEY_CURRENT_USER, key, L"negative");
    EXPECT_EQ(negative->type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(negative->qword(), -5);
    auto on = raw_value(HKEY_CURRENT_USER, key, L"on");
    EXPECT_EQ(on->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(on->dword(), 1u);
    EXPECT_EQ(raw_value(HKEY_CURRENT_USER, key, L"off")->dword(), 0u);
    EXPECT_EQ(raw_value(HKEY_CURRENT_USER, key, L"")->text(), L"the key's default value");

    // A new store reads all of it back from the registry.
    RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
    s.set_path({"install"});
    EXPECT_EQ(s.read_text("name", ""), "Caf\xC3\xA9 Shop");
    // Without a fallback read_text returns an optional, which tells a stored empty text from a
    // missing value.
    EXPECT_EQ(s.read_text("empty"), std::optional<std::string>(""));
    EXPECT_EQ(s.read_text("latin1", ""), "\xE9t\xE9");
    EXPECT_EQ(s.read_int("port", 0), 21);
    EXPECT_EQ(s.read_int("big", 0), 4294967295LL);
    EXPECT_EQ(s.read_int("huge", 0), 1LL << 40);
    EXPECT_EQ(s.read_int("negative", 0), -5);
    // The fallbacks here are the opposite of what was stored, so a value that was not found would
    // fail the test.
    EXPECT_TRUE(s.read_bool("on", false));
    EXPECT_FALSE(s.read_bool("off", true));
    EXPECT_EQ(s.read_text("", ""), "the key's default value");
}

TEST_F(RecordRegistry, SubKeysSortedDeletedAsATree) {
    {
        RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
        // Written in neither order: by character code "Beta" would come first, as capitals precede
        // small letters, while without case "alpha" does.
        for (const char* k : {"install", "Beta", "alpha"}) {
            // Only the deepest key gets a value; the two above it exist merely as its parents.
            s.set_path({k, "deeper", "still"});
            s.write_text("v", k);
        }
        ASSERT_TRUE(s.flush());
    }
    RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
    // Sorted as the registry sorts: without case.
    EXPECT_EQ(s.sub_keys(), (std::vector<std::string>{"alpha", "Beta", "install"}));
    s.set_path({"install"});
    EXPECT_EQ(s.sub_keys(), std::vector<std::string>{"deeper"}) << "a key without values is listed too";
    s.set_path({});
    ASSERT_TRUE(s.delete_sub_key("install"));
    ASSERT_TRUE(s.flush());
    // Looks in the registry itself, as the store's own listing could hide a key that was still
    // there.
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, app_key() + "\\install"));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, app_key() + "\\Beta\\deeper\\still"));
    EXPECT_EQ(s.sub_keys(), (std::vector<std::string>{"alpha", "Beta"}));
    // Deleting a key that does not exist returns false.
    EXPECT_FALSE(s.delete_sub_key("missing"));
}

// The escape is "%" and two hex digits: a backslash, which separates keys in a registry path,
// becomes %5C, a line break %0A and a null %00. A literal "%" becomes %25, so "50%" is kept as
// "50%25". An empty key name becomes a lone "%", which no other name can produce, because its own
// "%" would be escaped.
TEST_F(RecordRegistry, NamesTheRegistryCannotHoldAreEscapedOthersKept) {
    {
        RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
        for (const std::string& k : {std::string("a\\b"), std::string(""), std::string("50%"),
                                     std::string("ftp.example.com:21"), std::string("line\nbreak")}) {
            s.set_path({k});
            // The length is given because a string built from the literal alone would end at the
            // null, leaving just "n".
            s.write_text(std::string("n\0ull", 5), k);
        }
        ASSERT_TRUE(s.flush());
    }
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, app_key() + "\\a%5Cb"));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, app_key() + "\\%"));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, app_key() + "\\50%25"));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, app_key() + "\\ftp.example.com:21")) << "plain names stay as they are";
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, app_key() + "\\line%0Abreak"));
    EXPECT_TRUE(raw_value(HKEY_CURRENT_USER, app_key() + "\\a%5Cb", L"n%00ull"));

    // A name another program wrote, "%" and all, is read as it stands.
    ASSERT_EQ(put_text(HKEY_CURRENT_USER, app_key() + "\\100% sure", L"v", L"yes"), ERROR_SUCCESS);
    RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
    EXPECT_EQ(s.sub_keys(), (std::vector<std::string>{"", "100% sure", "50%", "a\\b", "ftp.example.com:21",
                                                      "line\nbreak"}));
    s.set_path({"100% sure"});
    EXPECT_EQ(s.read_text("v", ""), "yes");
    s.set_path({"a\\b"});
    EXPECT_EQ(s.read_text(std::string("n\0ull", 5), ""), "a\\b");
}

TEST_F(RecordRegistry, NamesCompareWithoutCaseAsInTheRegistry) {
    {
        RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
        s.set_path({"Server"});
        s.write_text("Fingerprint", "AB");
        ASSERT_TRUE(s.flush());
    }
    // The path given to the constructor differs in case too, so the store's own key has to be
    // found the same way as the keys and values below it.
    RecordStore s("Vendor", {"app", "12", "SHOP"}, roots);
    s.set_path({"SERVER"});
    EXPECT_EQ(s.read_text("fingerprint", ""), "AB");
    // A third spelling of the same value: it must replace the stored one, and the next read,
    // before any flush, must already find the change under yet another spelling.
    s.write_text("FINGERPRINT", "CD");
    EXPECT_EQ(s.read_text("Fingerprint", ""), "CD");
    ASSERT_TRUE(s.flush());
    s.set_path({});
    EXPECT_EQ(s.sub_keys(), std::vector<std::string>{"Server"}) << "one key, under its first name";
}

TEST_F(RecordRegistry, ReadsTheTypesOthersWrite) {
    const std::string key = app_key() + "\\others";
    // Above 2147483647, so reading it as a signed 32-bit number would give -294967296.
    const std::uint32_t dword = 4000000000u;
    const std::int64_t qword = -7;
    const std::wstring no_null = L"no terminator";
    ASSERT_EQ(put_raw(HKEY_CURRENT_USER, key, L"dword", REG_DWORD, &dword, 4), ERROR_SUCCESS);
    ASSERT_EQ(put_raw(HKEY_CURRENT_USER, key, L"qword", REG_QWORD, &qword, 8), ERROR_SUCCESS);
    ASSERT_EQ(put_text(HKEY_CURRENT_USER, key, L"expand", L"%TEMP%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(put_text(HKEY_CURRENT_USER, key, L"number", L"42"), ERROR_SUCCESS);
    // Exactly 13 characters with no null: the registry does not add one, so a reader has to go by
    // the size.
    ASSERT_EQ(put_raw(HKEY_CURRENT_USER, key, L"raw", REG_SZ, no_null.data(),
                      static_cast<DWORD>(no_null.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(put_text(HKEY_CURRENT_USER, key, L"list", std::wstring(L"a\0b\0", 4), REG_MULTI_SZ), ERROR_SUCCESS);
    RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
    s.set_path({"others"});
    EXPECT_EQ(s.read_int("dword", 0), 4000000000LL);
    // A number can be read as text, in decimal, and further down the text "42" as a number.
    EXPECT_EQ(s.read_text("dword", ""), "4000000000");
    EXPECT_EQ(s.read_int("qword", 0), -7);
    // Any flag test against 1 would fail here: -7 is not zero, so it reads as true.
    EXPECT_TRUE(s.read_bool("qword", false));
    EXPECT_EQ(s.read_text("expand", ""), "%TEMP%\\x") << "not expanded";
    EXPECT_EQ(s.read_int("number", 0), 42);
    EXPECT_EQ(s.read_text("raw", ""), "no terminator");
    EXPECT_EQ(s.read_text("list"), std::nullopt) << "a type the store never writes";
}

TEST_F(RecordRegistry, MachineStoreIsFallbackAndReadOnly) {
    // The same path serves under both hives, since the temporary roots have the same text for the
    // user and the machine.
    const std::string machine = app_key() + "\\k";
    // This first write is also the probe: HKEY_LOCAL_MACHINE usually needs administrator rights,
    // and without them the test is skipped, not failed.
    const LSTATUS r = put_text(HKEY_LOCAL_MACHINE, machine, L"shared", L"machine");
    if (r != ERROR_SUCCESS)
        GTEST_SKIP() << "HKEY_LOCAL_MACHINE cannot be written here (error " << r << "), so there is no machine "
                     << "store to read";
    ASSERT_EQ(put_text(HKEY_LOCAL_MACHINE, machine, L"both", L"machine"), ERROR_SUCCESS);
    ASSERT_EQ(put_text(HKEY_LOCAL_MACHINE, app_key() + "\\machine-only-key", L"x", L"y"), ERROR_SUCCESS);

    RecordStore s("Vendor", {"App", "12", "Shop"}, roots);
    s.set_path({"k"});
    s.write_text("both", "user");
    ASSERT_TRUE(s.flush());
    // The value is in both hives and the user's wins; "shared" is missing from the user's key, so
    // its read falls through to the machine's.
    EXPECT_EQ(s.read_text("both", ""), "user");
    EXPECT_EQ(s.read_text("shared", ""), "machine");
    s.set_path({});
    EXPECT_EQ(s.sub_keys(), std::vector<std::string>{"k"}) << "the user's keys only";
    // Deletion looks at the user's keys alone, so a key found only in the machine store counts as
    // missing.
    EXPECT_FALSE(s.delete_sub_key("machine-only-key"));
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(raw_value(HKEY_LOCAL_MACHINE, machine, L"both")->text(), L"machine");
    EXPECT_TRUE(key_exists(HKEY_LOCAL_MACHINE, app_key() + "\\machine-only-key"));
    EXPECT_FALSE(raw_value(HKEY_CURRENT_USER, machine, L"shared")) << "nothing copied to the user's key";
}

// The failure shows at flush, which returns false and keeps the changes for another try, so the
// second call fails as well instead of reporting success with nothing left to write.
TEST_F(RecordRegistry, UnwritableUserKeyReportsFailureAndKeepsTheChanges) {
    // Below a volatile key (one that lasts until the system stops) no lasting key can be made.
    HKEY h = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, to_wide(roots.user_dir + "\\volatile").c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(h);
    // Only the user root moves below the volatile key. The store's keys would be lasting ones,
    // which Windows refuses to create there.
    RecordStore s("Vendor", {"App"}, RecordRoots{roots.user_dir + "\\volatile", roots.machine_dir});
    s.write_text("v", "1");
    EXPECT_FALSE(s.flush());
    EXPECT_FALSE(s.flush()) << "still pending, still failing";
    EXPECT_EQ(s.read_text("v", ""), "1") << "this store still sees its own change";
}

TEST(RecordRoots, RegistryRootsFromTheEnvironment) {
    {
        // The overrides end with this block, so they cannot reach the check of the defaults below.
        tvtest::ScopedEnv user("TARVOLO_RECORD_USER_DIR", "Software\\TarvoloTests\\u");
        tvtest::ScopedEnv machine("TARVOLO_RECORD_MACHINE_DIR", "Software\\TarvoloTests\\m");
        RecordRoots r = RecordRoots::from_environment();
        EXPECT_EQ(r.user_dir, "Software\\TarvoloTests\\u");
        EXPECT_EQ(r.machine_dir, "Software\\TarvoloTests\\m");
    }
    // Cleared rather than left alone, so that variables set where the tests run cannot change the
    // defaults.
    tvtest::ScopedEnv user("TARVOLO_RECORD_USER_DIR", std::nullopt);
    tvtest::ScopedEnv machine("TARVOLO_RECORD_MACHINE_DIR", std::nullopt);
    RecordRoots d = RecordRoots::from_environment();
    EXPECT_EQ(d.user_dir, "Software");
    EXPECT_EQ(d.machine_dir, "Software");
    // The store is made just to ask for its path. Nothing is written, which matters because these
    // roots are the real ones and not temporary.
    EXPECT_EQ(RecordStore("Veltrax", {"Tarvolo", "12", "Shop"}, d).user_file(),
              "HKEY_CURRENT_USER\\Software\\Veltrax\\Tarvolo\\12\\Shop");
}

}  // namespace
}  // namespace tv
