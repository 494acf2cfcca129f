#pragma once
// The package-information file: a tree of typed items with an index at the end and blobs in
// a data area before it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tv {

struct ItemRef {
    int32_t offset = 0, stored_size = 0, size = 0;
    int coding = 0;  // 0 stored, 1 zlib, 2/3 unreadable
};

struct ItemValue {
    enum Kind { none, int8, int16, int32, text, ref } kind = none;
    int32_t number = 0;
    std::string bytes;
    ItemRef blob;

    int32_t integer() const { return (kind == int8 || kind == int16 || kind == int32) ? number : 0; }
    std::string as_text() const { return kind == text ? bytes : std::string(); }
    bool flag() const { return integer() != 0; }
};

struct Item {
    int32_t id = 0;
    ItemValue value;
    std::unique_ptr<std::vector<Item>> children;

    // First child with that id; the shared empty item (or an error when must_exist) if none.
    const Item& get_item(int32_t id, bool must_exist = false) const;
    const ItemValue& get_value(int32_t id, bool must_exist = false) const;
    size_t child_count() const { return children ? children->size() : 0; }
};

class ItemStore {
public:
    // Never opened, the store answers like one without the item.
    ItemStore() { root_.children = std::make_unique<std::vector<Item>>(); }
    ~ItemStore() { close(); }

    // Loads the whole index. False when the file cannot be opened, or when the index runs
    // beyond the bytes present, nests too deep or is otherwise damaged: the store is empty then.
    bool open(const std::string& path);
    const Item& get_item(int32_t id, bool must_exist = false) const;
    const ItemValue& get_value(int32_t id, bool must_exist = false) const;
    // The decoded bytes, exactly `size` long (zero-filled where the data ran short); empty
    // when size <= 0. Sizes above kMaxBlob are refused (empty).
    std::string read_blob(const ItemRef& ref) const;
    void close();

    static const Item& empty_item();
    static constexpr int32_t kMaxBlob = 256 << 20;
    static constexpr int kMaxDepth = 256;

private:
    FILE* file_ = nullptr;
    int64_t file_size_ = 0;
    Item root_;
};

}  // namespace tv
