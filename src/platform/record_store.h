#pragma once
// A small hierarchical key/value store shaped like the registry: a per-user store
// that is read and written, and a machine-wide store that is only read and that
// answers when a value is missing in the user's. Key paths are lists of components,
// so a component holding "/", "\" or "." is one key, never a path. Changes are
// collected and written by flush(), which replays them on what the store holds by
// then, so two processes saving at once neither corrupt nor lose each other's keys.
//
// POSIX (record_store_posix.cpp): each store is one file, <root>/<vendor>/records,
// with the components kept verbatim inside. flush() reads the file again under an
// exclusive lock, replays the changes on it, and replaces the file through a
// temporary file and a rename.
//
// Windows (record_store_win.cpp): the registry itself. The user store is
// HKEY_CURRENT_USER\<root>\<vendor>\<base...>\<path...>, the machine store the same
// under HKEY_LOCAL_MACHINE. Text is REG_SZ (REG_BINARY when it is not UTF-8 or holds a
// null character), integers REG_DWORD (0 to 4294967295) or REG_QWORD, flags REG_DWORD
// 0/1; reading also takes REG_EXPAND_SZ (not expanded). In key and value names the
// characters the registry cannot hold ("\" in a key, control characters, bytes that
// are not UTF-8) and "%" are written as %XX, and an empty key name as "%". flush()
// replays the changes key by key (RegCreateKeyExW, RegSetValueExW, RegDeleteTreeW).
// The registry compares names without case: "Shop" and "shop" are one key there.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tv {

// Where the two stores live: folders on POSIX, key paths below the hive on Windows
// ("Software" for both; "Software\\TarvoloTests\\x" in tests).
struct RecordRoots {
    std::string user_dir;      // read and written
    std::string machine_dir;   // read only
    // TARVOLO_RECORD_USER_DIR, else $XDG_CONFIG_HOME, else $HOME/.config (Windows: "Software");
    // TARVOLO_RECORD_MACHINE_DIR, else /etc (Windows: "Software").
    static RecordRoots from_environment();
};

using KeyPath = std::vector<std::string>;

class RecordStore {
public:
    // `base` is the application's key (e.g. {"Tarvolo", "12", "Shop"}); paths given
    // to set_path() are relative to it.
    RecordStore(std::string vendor, KeyPath base, RecordRoots roots = RecordRoots::from_environment());
    ~RecordStore();  // flushes pending changes
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    void set_path(KeyPath relative);
    const KeyPath& path() const { return rel_; }

    std::optional<std::string> read_text(const std::string& name) const;
    std::optional<long long> read_int(const std::string& name) const;
    std::optional<bool> read_bool(const std::string& name) const;
    std::string read_text(const std::string& name, const std::string& def) const;
    long long read_int(const std::string& name, long long def) const;
    bool read_bool(const std::string& name, bool def) const;

    void write_text(const std::string& name, const std::string& value);
    void write_int(const std::string& name, long long value);
    void write_bool(const std::string& name, bool value);

    // Direct sub-keys of the current path in the user store, sorted (on Windows without
    // case, as the registry sorts them).
    std::vector<std::string> sub_keys() const;
    // Deletes a direct sub-key of the current path with everything below it.
    bool delete_sub_key(const std::string& name);

    // Writes pending changes; false when the user store could not be written.
    bool flush();

    // Where the stores are, for messages: the file on POSIX, the key on Windows
    // ("HKEY_CURRENT_USER\\Software\\Veltrax\\Tarvolo\\12\\Shop").
    std::string user_file() const;
    std::string machine_file() const;

    struct Value { char type = 's'; std::string text; };   // 's' text, 'i' integer, 'b' flag
    // Names compare as the store compares them: exactly on POSIX, without case on Windows.
    struct NameLess { bool operator()(const std::string& a, const std::string& b) const; };
    struct KeyLess { bool operator()(const KeyPath& a, const KeyPath& b) const; };
    using Group = std::map<std::string, Value, NameLess>;
    using Tree = std::map<KeyPath, Group, KeyLess>;

private:
    struct Change { enum Kind { Set, DeleteKey } kind; KeyPath key; std::string name; Value value; };
    KeyPath full(const KeyPath& rel) const;
    std::optional<Value> find(const std::string& name) const;
    void set(const std::string& name, Value v);
    static void apply(Tree& t, const Change& c);

    // What each system does (record_store_posix.cpp, record_store_win.cpp).
    std::string store_name(const std::string& root, bool machine) const;
    Tree load(const std::string& root, bool machine) const;
    // Replays pending_ on the user store. On success pending_ is empty and user_ is the
    // store as it is now; on failure pending_ keeps what was not written.
    bool write_pending();

    std::string vendor_;
    KeyPath base_;
    KeyPath rel_;
    RecordRoots roots_;
    Tree user_;
    Tree machine_;
    std::vector<Change> pending_;
};

}  // namespace tv
