#pragma once
// A small hierarchical key/value store shaped like the registry: a per-user store
// that is read and written, and a machine-wide store that is only read and that
// answers when a value is missing in the user's.
//
// Each store is one file, <root>/<vendor>/records. Key paths are lists of
// components kept verbatim inside the file, so a component holding "/", "\" or
// "." is one key, never a path. Changes are collected and written by flush():
// under an exclusive lock the file is read again, the changes are replayed on
// it, and the result replaces the file through a temporary file and a rename,
// so two processes saving at once neither corrupt nor lose each other's keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tv {

struct RecordRoots {
    std::string user_dir;      // read and written
    std::string machine_dir;   // read only
    // TARVOLO_RECORD_USER_DIR, else $XDG_CONFIG_HOME, else $HOME/.config;
    // TARVOLO_RECORD_MACHINE_DIR, else /etc.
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

    // Direct sub-keys of the current path in the user store, sorted.
    std::vector<std::string> sub_keys() const;
    // Deletes a direct sub-key of the current path with everything below it.
    bool delete_sub_key(const std::string& name);

    // Writes pending changes; false when the user store could not be written.
    bool flush();

    std::string user_file() const;
    std::string machine_file() const;

    struct Value { char type = 's'; std::string text; };   // 's' text, 'i' integer, 'b' flag
    using Group = std::map<std::string, Value>;
    using Tree = std::map<KeyPath, Group>;

private:
    struct Change { enum Kind { Set, DeleteKey } kind; KeyPath key; std::string name; Value value; };
    KeyPath full(const KeyPath& rel) const;
    std::optional<Value> find(const std::string& name) const;
    void set(const std::string& name, Value v);
    static void apply(Tree& t, const Change& c);

    std::string vendor_;
    KeyPath base_;
    KeyPath rel_;
    RecordRoots roots_;
    Tree user_;
    Tree machine_;
    std::vector<Change> pending_;
};

}  // namespace tv
