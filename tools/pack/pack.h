// Library side of tarvolo-pack: writes installation executables (stub, the three sections,
// the 16-byte trailer). Tests use it to build fixture packages from small source trees, and to
// craft damaged ones (declared sizes that lie, raw entry types, hand-made sections).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvpack {

// ---- item store (section 1 once zlib-compressed) ----------------------------------------

struct StoreItem {
    enum Type : uint8_t { None = 0, Int8 = 1, Int16 = 2, Int32 = 3, Text = 4, Blob = 5 };
    int32_t id = 0;
    Type type = None;
    int32_t number = 0;        // Int8/Int16/Int32
    std::string bytes;         // Text, or the decoded Blob contents
    int coding = 1;            // Blob: 0 stored, 1 zlib; 2 and 3 are written raw (unreadable codings)
    int32_t declared_size = -1;  // Blob `size` field; -1 = bytes.size()
    bool has_children = false;
    std::vector<StoreItem> children;

    static StoreItem text(int32_t id, std::string s);
    static StoreItem blob(int32_t id, std::string data, int coding = 1);
    static StoreItem flag(int32_t id, bool b);
    static StoreItem int32(int32_t id, int32_t v);
    static StoreItem list(int32_t id, std::vector<StoreItem> children);  // no value, children
    StoreItem& add(StoreItem child);  // appends a child, marks has_children
};

// Item-store file bytes: blob data area, index, 4-byte index offset.
std::string encode_item_store(const std::vector<StoreItem>& top_level);

// ---- compression ------------------------------------------------------------------------

std::string zlib_compress(const std::string& data);   // zlib header
std::string gzip_compress(const std::string& data);   // gzip header

// ---- archives (sections 2 and 3) --------------------------------------------------------

struct ArchiveFile {
    std::string name;          // "/" separators; a folder ends in "/"
    std::string data = {};
    unsigned mode = 0644;      // permission bits plus set-user/set-group/sticky (07777)
    char type = 0;             // tar type flag; 0 = '5' for names ending in "/", else '0'
    std::string link = {};     // link target for '1'/'2'
    int64_t declared_size = -1;  // size written in the header; -1 = data.size()
    bool ustar_prefix = false;   // long names: split into prefix + name instead of a GNU long name
};

std::string make_tar(const std::vector<ArchiveFile>& files);     // plain tar, two zero blocks
std::string make_tar_gz(const std::vector<ArchiveFile>& files);
std::string make_zip(const std::vector<ArchiveFile>& files, bool deflate = true);

// ---- the installation executable ----------------------------------------------------------

struct Sections {
    std::string stub;    // written first; "MZ-stub\n" placeholder when empty
    std::string info;    // section 1, already zlib-compressed
    std::string files;   // section 2
    std::string locale;  // section 3
};
std::string assemble_installer(const Sections& s);
std::string trailer(int32_t t0, int32_t t1, int32_t t2, int32_t t3);

// ---- whole packages from a source folder and PACKAGE.json ---------------------------------

struct BuildOptions {
    std::string from_dir;           // application files -> section 2
    std::string info_json;          // PACKAGE.json; relative "file" paths resolve against its folder
    std::string out;                // installation executable to write
    bool zip = false;               // section 2 as ZIP instead of tar.gz
    std::string locale_files_dir;   // its language folders -> section 3 under "locale-files/"
    std::string stub_file;          // stub bytes; placeholder when empty
    bool upload_as_archive = false; // sets the package's upload_as_archive whatever the JSON says
};

// Every step in memory, then one write. False with a readable reason in `error`.
bool build_package(const BuildOptions& options, std::string& error);

// The item tree PACKAGE.json describes (section 1 before compression). `files` are the
// section-2 entries (for the automatic item_count/byte_count and config digests).
bool items_from_json(const std::string& json_text, const std::string& json_dir,
                     const std::string& from_dir, std::vector<StoreItem>& items, std::string& error);

// Section-2 entries of a folder (sorted, folders with "/" and explicit entries), modes from
// the map of relative name -> octal mode ("dir/" for folders); defaults 0644 / 0755.
std::vector<ArchiveFile> collect_folder(const std::string& dir, const std::string& prefix);

bool read_file(const std::string& path, std::string& out);
bool write_file(const std::string& path, const std::string& data);

}  // namespace tvpack
