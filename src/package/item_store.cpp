/*
 * Loads a tree of typed items from an index at the end of a file and fetches their blobs on
 * demand. ItemStore::open finds the index through the last four bytes, and IndexReader builds the
 * whole tree in memory by recursion. A blob item holds just its offset, sizes and coding, so the
 * file stays open for read_blob, which moves the shared file position. Lookups that miss answer
 * with one shared empty item, so callers can chain them without null tests.
 */
#include "package/item_store.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/files.h"

namespace tv {

const Item& ItemStore::empty_item() {
    static const Item empty;
    return empty;
}

// The first of several children with the same id wins. must_exist throws only for an item that has
// a child list; a leaf answers with the empty item even then.
const Item& Item::get_item(int32_t id, bool must_exist) const {
    if (children)
        for (const Item& c : *children)
            if (c.id == id) return c;
    if (must_exist && children) throw std::runtime_error("get_item:: not found");
    return ItemStore::empty_item();
}

const ItemValue& Item::get_value(int32_t id, bool must_exist) const {
    if (must_exist && children) {
        for (const Item& c : *children)
            if (c.id == id) return c.value;
        throw std::runtime_error("get_value:: not found");
    }
    // A miss ends at the empty item, whose kind is none, so integer() gives 0, flag() false and
    // as_text() an empty string.
    return get_item(id).value;
}

const Item& ItemStore::get_item(int32_t id, bool must_exist) const {
    for (const Item& c : *root_.children)
        if (c.id == id) return c;
    if (must_exist) throw std::runtime_error("get_item:: not found");
    return empty_item();
}

const ItemValue& ItemStore::get_value(int32_t id, bool must_exist) const {
    for (const Item& c : *root_.children)
        if (c.id == id) return c.value;
    if (must_exist) throw std::runtime_error("get_value:: not found");
    return empty_item().value;
}

namespace {

// Reads the index with a running count of the bytes left, so no declared count or length
// is believed beyond what the file holds.
struct IndexReader {
    FILE* f;
    int64_t left;

    bool bytes(void* out, size_t n) {
        if (int64_t(n) > left || fread(out, 1, n, f) != n) return false;
        left -= int64_t(n);
        return true;
    }
    bool u8(uint8_t& v) { return bytes(&v, 1); }
    bool u16(uint16_t& v) {
        unsigned char b[2];
        if (!bytes(b, 2)) return false;
        // Numbers are little-endian whatever the host: bytes 34 12 make 0x1234.
        v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool u32(uint32_t& v) {
        unsigned char b[4];
        if (!bytes(b, 4)) return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }

    // A record is a 4-byte id, a kind byte, a 2-byte child count if bit 0x80 is set, the value,
    // then the children. The low five bits of the kind give the type and bits 5 and 6 the blob
    // coding: 0xA5 is a blob (5) with coding 1 that has children.
    bool record(Item& item, int depth) {
        if (depth > ItemStore::kMaxDepth) return false;
        uint32_t id;
        uint8_t kind;
        if (!u32(id) || !u8(kind)) return false;
        item.id = int32_t(id);
        uint16_t count = 0;
        if ((kind & 0x80) && !u16(count)) return false;
        ItemValue& v = item.value;
        switch (kind & 0x1F) {
        // The casts keep the sign, so a stored byte FF reads as -1.
        case 1: { uint8_t b; if (!u8(b)) return false; v.kind = ItemValue::int8; v.number = int8_t(b); break; }
        case 2: { uint16_t s; if (!u16(s)) return false; v.kind = ItemValue::int16; v.number = int16_t(s); break; }
        case 3: { uint32_t w; if (!u32(w)) return false; v.kind = ItemValue::int32; v.number = int32_t(w); break; }
        case 4: {
            uint32_t len;
            // Checked before the resize, so a damaged length cannot ask for gigabytes of memory.
            if (!u32(len) || int64_t(len) > left) return false;
            v.kind = ItemValue::text;
            v.bytes.resize(len);
            if (len && !bytes(v.bytes.data(), len)) return false;
            break;
        }
        case 5: {
            uint32_t off, stored, size;
            if (!u32(off) || !u32(stored) || !u32(size)) return false;
            v.kind = ItemValue::ref;
            // The offsets and sizes are taken unchecked here; read_blob tests them when the data
            // is wanted.
            v.blob = ItemRef{int32_t(off), int32_t(stored), int32_t(size), (kind >> 5) & 3};
            break;
        }
        // An unknown type takes no value bytes and leaves the kind at none, and reading goes on
        // with the children.
        default: break;
        }
        if (kind & 0x80) {
            // Each record takes at least five bytes.
            if (int64_t(count) * 5 > left) return false;
            item.children = std::make_unique<std::vector<Item>>(count);
            for (Item& c : *item.children)
                if (!record(c, depth + 1)) return false;
        }
        return true;
    }
};

}  // namespace

bool ItemStore::open(const std::string& path) {
    close();
    file_ = open_stream(path, "rb");
    if (!file_) return false;
    file_size_ = open_file_size(fileno(file_));
    if (file_size_ < 4) return false;
    unsigned char b[4];
    if (fseeko(file_, file_size_ - 4, SEEK_SET) != 0 || fread(b, 1, 4, file_) != 4) return false;
    int64_t x = int64_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    if (x > file_size_ - 4 || fseeko(file_, x, SEEK_SET) != 0) return false;
    // What remains for the index excludes the four trailing bytes: a 1000-byte file with x = 900
    // leaves 96. The skipped byte and the count take five, and 91 bytes allow at most 18 top-level
    // records.
    IndexReader r{file_, file_size_ - 4 - x};
    uint8_t skip;
    uint32_t count;
    bool ok = r.u8(skip) && r.u32(count) && int64_t(count) * 5 <= r.left;
    if (ok) {
        root_.children->resize(count);
        for (Item& i : *root_.children)
            if (!(ok = r.record(i, 1))) break;
    }
    if (!ok) root_.children->clear();  // a damaged index is an empty package
    return ok;
}

void ItemStore::close() {
    if (file_) fclose(file_);
    file_ = nullptr;
    // The list is emptied but never dropped, because the store's lookups dereference
    // root_.children without a test.
    root_.children->clear();
}

std::string ItemStore::read_blob(const ItemRef& ref) const {
    if (ref.size <= 0 || ref.size > kMaxBlob) return {};
    std::string out;
    out.reserve(size_t(ref.size));
    if (file_ && ref.offset >= 0 && ref.stored_size > 0 && ref.offset < file_size_ &&
        fseeko(file_, ref.offset, SEEK_SET) == 0) {
        // A blob said to run beyond the file is cut at the file's end; the padding below makes up
        // the rest.
        int64_t stored = std::min<int64_t>(ref.stored_size, file_size_ - ref.offset);
        if (ref.coding == 0) {
            out.resize(size_t(std::min<int64_t>(stored, ref.size)));
            // The second resize trims the text to the bytes fread really delivered.
            out.resize(fread(out.data(), 1, out.size(), file_));
        } else if (ref.coding == 1) {
            z_stream z{};
            if (inflateInit(&z) == Z_OK) {
                unsigned char in[256], buf[4096];
                int rc = Z_OK;
                while (stored > 0 && rc == Z_OK && out.size() < size_t(ref.size)) {
                    size_t n = fread(in, 1, size_t(std::min<int64_t>(stored, sizeof in)), file_);
                    if (n == 0) break;
                    stored -= int64_t(n);
                    z.next_in = in;
                    z.avail_in = uInt(n);
                    // One piece of input can inflate to more than buf holds, so the call repeats
                    // while the buffer comes out full.
                    do {
                        z.next_out = buf;
                        z.avail_out = sizeof buf;
                        rc = inflate(&z, Z_SYNC_FLUSH);
                        size_t made = sizeof buf - z.avail_out;
                        out.append(reinterpret_cast<char*>(buf),
                                   std::min(made, size_t(ref.size) - std::min(out.size(), size_t(ref.size))));
                    } while (rc == Z_OK && z.avail_out == 0 && out.size() < size_t(ref.size));
                    // This code only says that no progress was possible without more input, for
                    // instance after output that filled buf exactly, so the next piece is read.
                    if (rc == Z_BUF_ERROR) rc = Z_OK;
                }
                inflateEnd(&z);
            }
        }
    }
    // Reached on failures too: an unknown coding or a bad offset gives `size` zero bytes, not an
    // empty string.
    out.resize(size_t(ref.size), '\0');
    return out;
}

}  // namespace tv
