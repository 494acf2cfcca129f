// What both systems share: reading through the user store to the machine store, collecting
// changes, and replaying them on a tree of keys. Where the trees come from and how the
// changes reach the store is in record_store_posix.cpp and record_store_win.cpp.
#include "platform/record_store.h"

#include <algorithm>
#include <cstdlib>

namespace tv {
namespace {

// Equality comes from the store's own ordering, so it always agrees with how the trees sort their
// names.
bool same_name(const std::string& a, const std::string& b) {
    const RecordStore::NameLess less;
    return !less(a, b) && !less(b, a);
}

// A key counts as its own prefix. The size test must come first, or std::equal would read past the
// end of a shorter key.
bool has_prefix(const KeyPath& k, const KeyPath& prefix) {
    return k.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), k.begin(), same_name);
}

}  // namespace

// A key sorts directly before everything below it, as in {"A"}, {"A","x"}, {"A","x","1"}, {"B"}. A
// subtree is therefore one unbroken run, which lower_bound and has_prefix rely on.
bool RecordStore::KeyLess::operator()(const KeyPath& a, const KeyPath& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), NameLess());
}

RecordStore::RecordStore(std::string vendor, KeyPath base, RecordRoots roots)
    : vendor_(std::move(vendor)), base_(std::move(base)), roots_(std::move(roots)) {
    // The vendor names a folder or a key: keep it one plain component.
    if (vendor_.empty() || vendor_ == "." || vendor_ == ".." || vendor_.find_first_of("/\\") != std::string::npos)
        vendor_.assign(1, '_');  // (assigning "_" trips a false -Wrestrict in GCC 12)
    // Loading builds the store's name from vendor_, so the vendor must be settled before this.
    user_ = load(roots_.user_dir, false);
    machine_ = load(roots_.machine_dir, true);
}

// The result of this flush is lost; a caller that must know whether the changes were written calls
// flush() first.
RecordStore::~RecordStore() { flush(); }

std::string RecordStore::user_file() const { return store_name(roots_.user_dir, false); }
std::string RecordStore::machine_file() const { return store_name(roots_.machine_dir, true); }

void RecordStore::set_path(KeyPath relative) { rel_ = std::move(relative); }

KeyPath RecordStore::full(const KeyPath& rel) const {
    KeyPath k = base_;
    k.insert(k.end(), rel.begin(), rel.end());
    return k;
}

// The fallback works per value, not per key: a user key that exists but lacks this name still lets
// the machine store answer.
std::optional<RecordStore::Value> RecordStore::find(const std::string& name) const {
    KeyPath key = full(rel_);
    for (const Tree* t : {&user_, &machine_}) {
        auto g = t->find(key);
        if (g == t->end()) continue;
        auto v = g->second.find(name);
        if (v != g->second.end()) return v->second;
    }
    return std::nullopt;
}

std::optional<std::string> RecordStore::read_text(const std::string& name) const {
    auto v = find(name);
    if (!v) return std::nullopt;
    return v->text;
}

// The type tag is not looked at, only the text: "42" written as text reads as 42, while "abc" and
// an empty text give nullopt.
std::optional<long long> RecordStore::read_int(const std::string& name) const {
    auto v = find(name);
    if (!v) return std::nullopt;
    char* end = nullptr;
    long long n = std::strtoll(v->text.c_str(), &end, 10);
    if (end == v->text.c_str()) return std::nullopt;
    return n;
}

std::optional<bool> RecordStore::read_bool(const std::string& name) const {
    auto n = read_int(name);
    if (!n) return std::nullopt;
    return *n != 0;
}

std::string RecordStore::read_text(const std::string& name, const std::string& def) const {
    return read_text(name).value_or(def);
}
long long RecordStore::read_int(const std::string& name, long long def) const {
    return read_int(name).value_or(def);
}
bool RecordStore::read_bool(const std::string& name, bool def) const { return read_bool(name).value_or(def); }

// The change goes into user_ at once, so reads see it before any flush. The queued copy keeps its
// order for the replay, and it may only be moved after apply has used it.
void RecordStore::set(const std::string& name, Value v) {
    Change c{Change::Set, full(rel_), name, std::move(v)};
    apply(user_, c);
    pending_.push_back(std::move(c));
}

void RecordStore::write_text(const std::string& name, const std::string& value) { set(name, Value{'s', value}); }
void RecordStore::write_int(const std::string& name, long long value) {
    set(name, Value{'i', std::to_string(value)});
}
void RecordStore::write_bool(const std::string& name, bool value) { set(name, Value{'b', value ? "1" : "0"}); }

std::vector<std::string> RecordStore::sub_keys() const {
    KeyPath key = full(rel_);
    std::vector<std::string> out;
    for (auto it = user_.lower_bound(key); it != user_.end() && has_prefix(it->first, key); ++it) {
        if (it->first.size() == key.size()) continue;
        const std::string& name = it->first[key.size()];
        // Keys below one child are neighbours, so a look at the last name is enough: {"A","x","1"}
        // and {"A","x","2"} give "x" once.
        if (out.empty() || !same_name(out.back(), name)) out.push_back(name);
    }
    return out;
}

// Only the user store is searched. A key that exists just in the machine store gives false, and
// machine values show through again after a deletion.
bool RecordStore::delete_sub_key(const std::string& name) {
    KeyPath key = full(rel_);
    key.push_back(name);
    auto it = user_.lower_bound(key);
    if (it == user_.end() || !has_prefix(it->first, key)) return false;
    Change c{Change::DeleteKey, key, {}, {}};
    apply(user_, c);
    pending_.push_back(std::move(c));
    return true;
}

void RecordStore::apply(Tree& t, const Change& c) {
    if (c.kind == Change::Set) {
        t[c.key][c.name] = c.value;
        return;
    }
    // Removes the key and its whole subtree; erase returns the next position, so the loop has no
    // step of its own.
    for (auto it = t.lower_bound(c.key); it != t.end() && has_prefix(it->first, c.key);) it = t.erase(it);
}

bool RecordStore::flush() {
    if (pending_.empty()) return true;
    return write_pending();
}

}  // namespace tv
