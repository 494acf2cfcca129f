// Item-store writer: blobs first (the data area), then the index, then the index offset.
#include "pack.h"

#include <zlib.h>

#include <stdexcept>

namespace tvpack {

// Builds the byte image of an item store and joins finished sections into one installer file. The
// factory functions fill in items, and encode_item_store walks them depth first through
// write_record, which grows two buffers at once: blob contents go to the data area, everything
// else to the index. The index follows the data, and a final four-byte offset lets a reader find
// it from the end. assemble_installer places the sections back to back and ends with a trailer of
// their start offsets.
StoreItem StoreItem::text(int32_t id, std::string s) {
    StoreItem i; i.id = id; i.type = Text; i.bytes = std::move(s); return i;
}
StoreItem StoreItem::blob(int32_t id, std::string data, int coding) {
    StoreItem i; i.id = id; i.type = Blob; i.bytes = std::move(data); i.coding = coding; return i;
}
StoreItem StoreItem::flag(int32_t id, bool b) {
    StoreItem i; i.id = id; i.type = Int8; i.number = b ? 1 : 0; return i;
}
StoreItem StoreItem::int32(int32_t id, int32_t v) {
    StoreItem i; i.id = id; i.type = Int32; i.number = v; return i;
}
StoreItem StoreItem::list(int32_t id, std::vector<StoreItem> children) {
    StoreItem i; i.id = id; i.has_children = true; i.children = std::move(children); return i;
}
StoreItem& StoreItem::add(StoreItem child) {
    has_children = true;
    children.push_back(std::move(child));
    return *this;
}

// Least significant byte first whatever the host order: 0x01020304 is written as 04 03 02 01.
static void put32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(char((v >> (8 * k)) & 0xFF));
}
static void put16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

std::string zlib_compress(const std::string& data) {
    // compressBound gives the worst-case size, so the output fits; compress2 then sets len to the
    // size used, and the resize below drops the rest.
    uLongf len = compressBound(data.size());
    std::string out(len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                  reinterpret_cast<const Bytef*>(data.data()), data.size(), 6) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(len);
    return out;
}

static void write_record(const StoreItem& item, std::string& data, std::string& index) {
    put32(index, uint32_t(item.id));
    // Type in bits 0-4, a blob's coding in bits 5-6, the children mark in bit 7.
    uint8_t kind = uint8_t(item.type) & 0x1F;
    if (item.type == StoreItem::Blob) kind |= uint8_t((item.coding & 3) << 5);
    if (item.has_children) kind |= 0x80;
    index.push_back(char(kind));
    if (item.has_children) put16(index, uint16_t(item.children.size()));
    switch (item.type) {
    case StoreItem::Int8: index.push_back(char(item.number)); break;
    case StoreItem::Int16: put16(index, uint16_t(item.number)); break;
    case StoreItem::Int32: put32(index, uint32_t(item.number)); break;
    case StoreItem::Text: put32(index, uint32_t(item.bytes.size())); index += item.bytes; break;
    case StoreItem::Blob: {
        // Only coding 1 compresses here; other codings are recorded in the kind byte but the bytes
        // go in unchanged.
        std::string stored = item.coding == 1 ? zlib_compress(item.bytes) : item.bytes;
        // Taken before the append below, so it is where this blob starts in the data area.
        put32(index, uint32_t(data.size()));
        put32(index, uint32_t(stored.size()));
        // A negative declared_size means the length before compression.
        put32(index, uint32_t(item.declared_size >= 0 ? item.declared_size
                                                      : int32_t(item.bytes.size())));
        data += stored;
        break;
    }
    default: break;
    }
    // Children follow their parent's payload directly, so nesting is recovered from the counts
    // alone.
    for (const StoreItem& c : item.children) write_record(c, data, index);
}

std::string encode_item_store(const std::vector<StoreItem>& top_level) {
    std::string data, index;
    index.push_back('\0');
    put32(index, uint32_t(top_level.size()));
    for (const StoreItem& i : top_level) write_record(i, data, index);
    // The data comes first, so its size is the index's offset: 100 bytes of data give 100.
    uint32_t x = uint32_t(data.size());
    std::string out = data + index;
    put32(out, x);
    return out;
}

std::string trailer(int32_t t0, int32_t t1, int32_t t2, int32_t t3) {
    std::string out;
    for (int32_t t : {t0, t1, t2, t3}) put32(out, uint32_t(t));
    return out;
}

std::string assemble_installer(const Sections& s) {
    std::string out = s.stub.empty() ? std::string("MZ-stub\n") : s.stub;
    int32_t t0 = int32_t(out.size());
    out += s.info;
    int32_t t2 = int32_t(out.size());
    out += s.files;
    int32_t t3 = int32_t(out.size());
    out += s.locale;
    // With an 8-byte stub, 10 of info and 20 of files, the trailer holds 8, 8, 18, 38.
    out += trailer(t0, t0, t2, t3);
    return out;
}

}  // namespace tvpack
