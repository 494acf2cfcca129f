// The file-backed record store of POSIX systems: where its files are, the machine store as
// another file, a folder that cannot be made, and the roots from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/record_store.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

class RecordStoreFiles : public ::testing::Test {
protected:
    tvtest::TempDir dir;
    // Declared after dir because its initialiser calls dir.file(), and members are initialised in
    // the order of declaration.
    RecordRoots roots{dir.file("user"), dir.file("machine")};
};

TEST_F(RecordStoreFiles, MachineStoreIsFallbackAndReadOnly) {
    {
        // Fills the machine store by passing its folder as the user folder, the one a store writes
        // to. The block ends before the store under test is opened.
        RecordStore admin("Vendor", {"App"}, RecordRoots{roots.machine_dir, "/nonexistent"});
        admin.set_path({"k"});
        admin.write_text("shared", "machine");
        admin.write_text("both", "machine");
        admin.set_path({"machine-only-key"});
        admin.write_text("x", "y");
        ASSERT_TRUE(admin.flush());
    }
    // Kept to show at the end that neither the write nor the refused delete changed the machine
    // file.
    std::string machine_before = dir.read("machine/Vendor/records");
    RecordStore s("Vendor", {"App"}, roots);
    s.set_path({"k"});
    s.write_text("both", "user");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(s.read_text("both", ""), "user");
    EXPECT_EQ(s.read_text("shared", ""), "machine");
    s.set_path({});
    // The fallback covers values only: "machine-only-key" is not listed, and deleting it fails.
    EXPECT_EQ(s.sub_keys(), std::vector<std::string>{"k"});
    EXPECT_FALSE(s.delete_sub_key("machine-only-key"));
    EXPECT_EQ(dir.read("machine/Vendor/records"), machine_before);
}

// A plain file stands where the user folder should be. The failure is asked of flush(), as
// write_text() is not checked.
TEST_F(RecordStoreFiles, UnwritableUserStoreReportsFailure) {
    dir.write("blocker", "a file where the folder should be");
    RecordStore s("Vendor", {"App"}, RecordRoots{dir.file("blocker"), roots.machine_dir});
    s.write_text("v", "1");
    EXPECT_FALSE(s.flush());
}

TEST(RecordRoots, EnvironmentOverrides) {
    ::setenv("TARVOLO_RECORD_USER_DIR", "/tmp/u-root", 1);
    ::setenv("TARVOLO_RECORD_MACHINE_DIR", "/tmp/m-root", 1);
    RecordRoots r = RecordRoots::from_environment();
    ::unsetenv("TARVOLO_RECORD_USER_DIR");
    ::unsetenv("TARVOLO_RECORD_MACHINE_DIR");
    EXPECT_EQ(r.user_dir, "/tmp/u-root");
    EXPECT_EQ(r.machine_dir, "/tmp/m-root");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    // With both overrides gone, the user root comes from XDG_CONFIG_HOME and the machine root is
    // the fixed "/etc".
    RecordRoots d = RecordRoots::from_environment();
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(d.user_dir, "/tmp/xdg");
    EXPECT_EQ(d.machine_dir, "/etc");
}

}  // namespace
}  // namespace tv
