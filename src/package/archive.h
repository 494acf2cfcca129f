#pragma once
// The readers through which every caller walks a section entry by entry, streaming
// straight out of the installation executable.
#include <cstdint>
#include <memory>
#include <string>

namespace tv {

struct ArchiveEntry {
    char name[1024];        // "/" separators, NUL-terminated; a folder ends in "/"
    char mode_text[12];     // "drwxr-xr-x " style; tar entries only, zero for ZIP
    char permissions[12];   // mode & 0777 in octal, e.g. "644"; tar entries only
    int32_t size;

    ArchiveEntry() { clear(); }
    void clear();
    bool is_folder() const;
    // Links, devices, fifos, sockets and unknown kinds: never written to disk.
    bool is_special() const { return mode_text[0] != 0 && mode_text[0] != '-' && mode_text[0] != 'd'; }
};

// Fills mode_text and permissions from a st_mode-like value and a kind letter.
void set_entry_mode(ArchiveEntry& entry, char kind, unsigned mode);

class ArchiveStream {
public:
    virtual ~ArchiveStream() = default;
    // Bytes delivered, 0 at the end of the entry, -1 once the archive shows damage.
    virtual int Read(char* buffer, int max) = 0;
};

class archive {
public:
    virtual bool SkipEntry(ArchiveEntry& entry) = 0;
    virtual bool OpenSection(const std::string& path, int64_t offset, int64_t length) = 0;
    virtual bool CloseSection() = 0;
    virtual bool NextEntry(ArchiveEntry& entry) = 0;
    virtual ArchiveStream* EntryStream() = 0;
    virtual ~archive() = default;

    // Why the last OpenSection or NextEntry refused its input; empty when nothing was refused.
    const std::string& refusal() const { return refusal_; }
    // What is damaged and where, once the section turned out not to be the archive it was
    // written as (cut short, bytes changed, checksums that do not match). A walk that ends
    // with this set did not reach the archive's end: it is never to be taken for one.
    const std::string& damage() const { return damage_; }
    // Refused or damaged: the walk must not be trusted.
    bool failed() const { return !refusal_.empty() || !damage_.empty(); }

protected:
    void set_damage(const std::string& what) {
        if (damage_.empty()) damage_ = what;
    }
    std::string refusal_;
    std::string damage_;
};

std::unique_ptr<archive> make_tar_reader();
std::unique_ptr<archive> make_zip_reader();
// The reader for a format code of probe_files_format; null for code 0.
std::unique_ptr<archive> make_reader(int format_code);

}  // namespace tv
