// Tar (ustar, GNU long names) and ZIP writers, and gzip framing.
#include "pack.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace tvpack {

// window_bits: 15 + 16 for gzip framing, -15 for the raw deflate of ZIP entries.
static std::string deflate_with(const std::string& data, int window_bits) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The single Z_FINISH call below must take the whole input at once, so the buffer is sized up
    // front from deflateBound, with 64 bytes to spare.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int rc = deflate(&z, Z_FINISH);
    // total_out is read before deflateEnd releases the stream, and the stream is released before
    // the result is checked, so the throw leaks nothing.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("compression failed");
    return out;
}

std::string gzip_compress(const std::string& data) { return deflate_with(data, 15 + 16); }
// ZIP headers carry the checksum and sizes themselves, so the entry data needs no framing.
static std::string raw_deflate(const std::string& data) { return deflate_with(data, -15); }

static void octal(char* field, size_t width, uint64_t v) {
    // width-1 digits and a NUL, as tar writes them
    std::snprintf(field, width, "%0*llo", int(width - 1), static_cast<unsigned long long>(v));
}

static char type_of(const ArchiveFile& f) {
    // An explicit type wins even over a name ending in "/".
    if (f.type) return f.type;
    return (!f.name.empty() && f.name.back() == '/') ? '5' : '0';
}

// One 512-byte ustar header. `size` comes separately from `f` because a declared size may differ
// from the data. Unset bytes stay zero, and a name of exactly 100 bytes fills its field without a
// NUL.
static std::string header(const std::string& name, const std::string& prefix, const ArchiveFile& f,
                          char type, uint64_t size) {
    char h[512];
    std::memset(h, 0, sizeof h);
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
    octal(h + 100, 8, f.mode & 07777);
    octal(h + 108, 8, 1000);
    octal(h + 116, 8, 1000);
    octal(h + 124, 12, size);
    octal(h + 136, 12, 1700000000);
    h[156] = type;
    std::memcpy(h + 157, f.link.data(), std::min<size_t>(f.link.size(), 100));
    // Six bytes take in the NUL after "ustar"; the version "00" that follows has none.
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 265, "user", 4);
    std::memcpy(h + 297, "user", 4);
    std::memcpy(h + 345, prefix.data(), std::min<size_t>(prefix.size(), 155));
    // The checksum counts its own field as eight spaces, so these go in after all other fields and
    // before the sum.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    // Unsigned, so name bytes from 0x80 up add to the sum instead of subtracting.
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    h[155] = ' ';
    return std::string(h, 512);
}

// Fills up to the next 512-byte block: 700 bytes gain 324 zeros, 1024 gain none.
static void pad(std::string& out) {
    if (out.size() % 512) out.append(512 - out.size() % 512, '\0');
}

std::string make_tar(const std::vector<ArchiveFile>& files) {
    std::string out;
    for (const ArchiveFile& f : files) {
        char type = type_of(f);
        std::string name = f.name, prefix;
        if (name.size() > 100) {
            // The search starts before the last character, so a folder's closing "/" is never the
            // cut. A 120-byte name cut at index 60 gives a 60-byte prefix and a 59-byte name; the
            // "/" between them is dropped, as readers put it back.
            size_t cut = name.rfind('/', name.size() - 2);
            if (f.ustar_prefix && cut != std::string::npos && cut <= 155 && name.size() - cut - 1 <= 100) {
                prefix = name.substr(0, cut);
                name = name.substr(cut + 1);
            } else {
                ArchiveFile ln;
                ln.mode = 0644;
                // The full name travels as the data of an extra 'L' entry, NUL included in its
                // size, directly before the entry it names; that entry's own header keeps just the
                // first 100 bytes.
                out += header("././@LongLink", "", ln, 'L', f.name.size() + 1);
                out += f.name;
                out.push_back('\0');
                pad(out);
                name = f.name.substr(0, 100);
            }
        }
        // A declared size changes the header alone: the data is written in full and padded by its
        // real length.
        uint64_t size = f.declared_size >= 0 ? uint64_t(f.declared_size) : f.data.size();
        out += header(name, prefix, f, type, size);
        out += f.data;
        pad(out);
    }
    out.append(1024, '\0');
    return out;
}

std::string make_tar_gz(const std::vector<ArchiveFile>& files) {
    return gzip_compress(make_tar(files));
}

// Low byte first, so 0x04034b50 comes out as 50 4B 03 04.
static void put32(std::string& o, uint32_t v) {
    for (int k = 0; k < 4; ++k) o.push_back(char((v >> (8 * k)) & 0xFF));
}
static void put16(std::string& o, uint16_t v) {
    o.push_back(char(v & 0xFF));
    o.push_back(char(v >> 8));
}

// Local headers and data go straight to `out` while the matching directory records gather in
// `central`, which is appended after the last entry.
std::string make_zip(const std::vector<ArchiveFile>& files, bool deflate) {
    std::string out, central;
    for (const ArchiveFile& f : files) {
        bool folder = f.type == '5' || (f.type == 0 && !f.name.empty() && f.name.back() == '/');
        // A symbolic link's data is its target; ZIP has no hard links, which stay files.
        const std::string& data = f.type == '2' ? f.link : f.data;
        // Empty data is stored, since deflating it would only add bytes.
        bool pack = deflate && !folder && !data.empty();
        std::string stored = pack ? raw_deflate(data) : data;
        // Taken over the uncompressed data, as ZIP requires, whichever way the entry is stored.
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // Only the uncompressed size can be overridden; the compressed size written is the real
        // one.
        uint32_t usize = uint32_t(f.declared_size >= 0 ? f.declared_size : int64_t(data.size()));
        // Noted before the local header is written, because the directory record must point at its
        // first byte.
        uint32_t local_at = uint32_t(out.size());
        put32(out, 0x04034b50); put16(out, 20); put16(out, 0); put16(out, pack ? 8 : 0);
        put16(out, 0); put16(out, 0x5821);
        put32(out, crc); put32(out, uint32_t(stored.size())); put32(out, usize);
        put16(out, uint16_t(f.name.size())); put16(out, 0);
        out += f.name;
        out += stored;
        put32(central, 0x02014b50); put16(central, 0x0314); put16(central, 20); put16(central, 0);
        put16(central, pack ? 8 : 0); put16(central, 0); put16(central, 0x5821);
        put32(central, crc); put32(central, uint32_t(stored.size())); put32(central, usize);
        put16(central, uint16_t(f.name.size())); put16(central, 0); put16(central, 0);
        put16(central, 0); put16(central, 0);
        const unsigned kind = folder ? 040000u : f.type == '2' ? 0120000u : f.type == '3' ? 020000u
                              : f.type == '6' ? 010000u : 0100000u;
        unsigned mode = kind | (f.mode & 07777);
        // The Unix mode fills the upper half, the DOS folder flag the lower: a 0644 file gives
        // 0x81A40000, a 0755 folder 0x41ED0010.
        put32(central, uint32_t(mode) << 16 | (folder ? 0x10 : 0));
        put32(central, local_at);
        central += f.name;
    }
    // Must be read before the directory is appended, as the end record gives where it starts.
    uint32_t cd_at = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
    put16(out, uint16_t(files.size())); put16(out, uint16_t(files.size()));
    put32(out, uint32_t(central.size())); put32(out, cd_at); put16(out, 0);
    return out;
}

}  // namespace tvpack
