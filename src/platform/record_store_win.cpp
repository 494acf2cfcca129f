// Windows: the stores are the registry itself, HKEY_CURRENT_USER (read and written) and
// HKEY_LOCAL_MACHINE (read only), below <root>\<vendor>\<base...>.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/environment.h"
#include "platform/record_store.h"
#include "platform/windows_support.h"

namespace tv {
namespace {

// The length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0.
std::size_t utf8_length(const std::string& s, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp, least;
    if ((lead & 0xE0) == 0xC0) {
        n = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Text a REG_SZ holds as it is: UTF-8 without null characters.
bool plain_text(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\0') return false;
        const std::size_t n = utf8_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A key or value name as the registry holds it: "%", control characters, bytes that are not
// UTF-8 and, in a key name, "\" become %XX; an empty key name (which the registry cannot
// have) becomes "%". Every other character stays, so the names people see in regedit are
// the names the program uses.
std::string encode_name(const std::string& name, bool key) {
    if (key && name.empty()) return "%";
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const std::size_t n = utf8_length(name, i);
        if (n == 0 || c < 0x20 || c == 0x7F || c == '%' || (key && c == '\\')) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else {
            out.append(name, i, n);
            i += n;
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The reverse; a "%" that starts no escape (a name someone else wrote) stays as it is.
std::string decode_name(const std::string& name, bool key) {
    if (key && name == "%") return {};
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 &&
            hex_value(name[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::wstring wide_name(const std::string& name, bool key) { return to_wide(encode_name(name, key)); }

// <root>\<vendor>\<components...>, each component one key.
std::wstring key_path(const std::string& root, const std::string& vendor, const KeyPath& components) {
    std::wstring path = to_wide(root);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    if (!path.empty()) path += L'\\';
    path += wide_name(vendor, true);
    for (const std::string& c : components) path += L'\\' + wide_name(c, true);
    return path;
}

// A registry value as the store's value; nothing for types the store never writes.
std::optional<RecordStore::Value> to_value(DWORD type, const std::vector<BYTE>& data, DWORD size) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
            // The string ends at its first null character, whether or not one was stored.
            const std::size_t end = text.find(L'\0');
            if (end != std::wstring::npos) text.resize(end);
            return RecordStore::Value{'s', from_wide(text)};
        }
        case REG_BINARY:  // text that is not UTF-8 or holds a null character
            return RecordStore::Value{'s', std::string(reinterpret_cast<const char*>(data.data()), size)};
        case REG_DWORD:
            if (size != 4) return std::nullopt;
            {
                std::uint32_t n;
                std::memcpy(&n, data.data(), 4);
                return RecordStore::Value{'i', std::to_string(n)};
            }
        case REG_QWORD:
            if (size != 8) return std::nullopt;
            {
                std::int64_t n;
                std::memcpy(&n, data.data(), 8);
                return RecordStore::Value{'i', std::to_string(n)};
            }
        default: return std::nullopt;
    }
}

// Reads the open key `key` (named `path` in the tree) and every key below it.
void read_key(HKEY key, const KeyPath& path, RecordStore::Tree& tree, int depth) {
    RecordStore::Group& group = tree[path];
    DWORD sub_count = 0, sub_len = 0, value_count = 0, value_len = 0, data_len = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_count, &sub_len, nullptr, &value_count,
                           &value_len, &data_len, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(value_len + 2);
    std::vector<BYTE> data(data_len + 2);
    for (DWORD i = 0;;) {
        DWORD name_size = static_cast<DWORD>(name.size()), data_size = static_cast<DWORD>(data.size()), type = 0;
        const LSTATUS r = ::RegEnumValueW(key, i, name.data(), &name_size, nullptr, &type, data.data(), &data_size);
        if (r == ERROR_MORE_DATA) {  // changed since it was measured
            name.resize(name.size() * 2 + 256);
            data.resize(std::max<std::size_t>(data.size() * 2, data_size + 2));
            continue;
        }
        if (r != ERROR_SUCCESS) break;
        if (auto value = to_value(type, data, data_size))
            group[decode_name(from_wide(std::wstring(name.data(), name_size)), false)] = std::move(*value);
        ++i;
    }
    // The registry allows 512 levels; nothing deeper is read.
    if (depth >= 512) return;
    std::vector<std::wstring> subs;
    std::vector<wchar_t> sub(sub_len + 2);
    for (DWORD i = 0;;) {
        DWORD size = static_cast<DWORD>(sub.size());
        const LSTATUS r = ::RegEnumKeyExW(key, i, sub.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_MORE_DATA) {
            sub.resize(sub.size() * 2 + 256);
            continue;
        }
        if (r != ERROR_SUCCESS) break;
        subs.emplace_back(sub.data(), size);
        ++i;
    }
    for (const std::wstring& s : subs) {
        HKEY child = nullptr;
        if (::RegOpenKeyExW(key, s.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        KeyPath child_path = path;
        child_path.push_back(decode_name(from_wide(s), true));
        read_key(child, child_path, tree, depth + 1);
        ::RegCloseKey(child);
    }
}

// The registry form of a value: its type and bytes.
DWORD registry_data(const RecordStore::Value& v, std::vector<BYTE>& data) {
    auto put = [&data](const void* p, std::size_t n) {
        data.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    };
    if (v.type == 'b' || v.type == 'i') {
        const long long n = v.type == 'b' ? (v.text == "0" ? 0 : 1) : std::strtoll(v.text.c_str(), nullptr, 10);
        if (n >= 0 && n <= 0xFFFFFFFFLL) {
            const std::uint32_t dword = static_cast<std::uint32_t>(n);
            put(&dword, 4);
            return REG_DWORD;
        }
        const std::int64_t qword = n;
        put(&qword, 8);
        return REG_QWORD;
    }
    if (!plain_text(v.text)) {
        put(v.text.data(), v.text.size());
        return REG_BINARY;
    }
    const std::wstring text = to_wide(v.text);
    put(text.c_str(), (text.size() + 1) * sizeof(wchar_t));  // with its terminating null
    return REG_SZ;
}

std::string env_or(const char* name, const std::string& fallback) {
    auto v = environment_variable(name);
    return v && !v->empty() ? *v : fallback;
}

}  // namespace

RecordRoots RecordRoots::from_environment() {
    RecordRoots r;
    r.user_dir = env_or("TARVOLO_RECORD_USER_DIR", "Software");
    r.machine_dir = env_or("TARVOLO_RECORD_MACHINE_DIR", "Software");
    return r;
}

// The registry's own comparison: without case, by the system's uppercase table. Names are
// compared in their registry form, so that two names that are one key there are one here.
bool RecordStore::NameLess::operator()(const std::string& a, const std::string& b) const {
    const std::wstring wa = wide_name(a, true), wb = wide_name(b, true);
    return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                  TRUE) == CSTR_LESS_THAN;
}

std::string RecordStore::store_name(const std::string& root, bool machine) const {
    return std::string(machine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") +
           from_wide(key_path(root, vendor_, base_));
}

RecordStore::Tree RecordStore::load(const std::string& root, bool machine) const {
    Tree tree;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key_path(root, vendor_, base_).c_str(), 0,
                        KEY_READ, &key) != ERROR_SUCCESS)
        return tree;
    read_key(key, base_, tree, 0);
    ::RegCloseKey(key);
    return tree;
}

bool RecordStore::write_pending() {
    // Each change goes to the registry as it is, so values and keys other processes wrote in
    // the meantime stay; one that fails stops the replay and stays pending with those after it.
    std::size_t done = 0;
    for (; done < pending_.size(); ++done) {
        const Change& c = pending_[done];
        const std::wstring path = key_path(roots_.user_dir, vendor_, c.key);
        if (c.kind == Change::DeleteKey) {
            const LSTATUS r = ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
            if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) break;
            continue;
        }
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, &key, nullptr) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data;
        const DWORD type = registry_data(c.value, data);
        const LSTATUS r = ::RegSetValueExW(key, wide_name(c.name, false).c_str(), 0, type, data.data(),
                                           static_cast<DWORD>(data.size()));
        ::RegCloseKey(key);
        if (r != ERROR_SUCCESS) break;
    }
    if (done < pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
        return false;
    }
    pending_.clear();
    user_ = load(roots_.user_dir, false);
    return true;
}

}  // namespace tv
