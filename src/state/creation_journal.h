#pragma once
// What this run created on the FTP server or the local disk, each item with the
// settings it was created under, so that a retry can skip finished work, notice a
// changed target and remove what an earlier attempt left behind.
#include <cstdint>
#include <functional>
#include "platform/counting_semaphore.h"
#include <string>
#include <unordered_map>
#include <vector>

#include "state/install_settings.h"

namespace tv {

class InstallerLog;

struct JournalEntry {
    bool done = false;
    bool is_file = false;
    std::string path;
    int kind = 0;                 // kKindFtp or kKindLocal
    std::int64_t size = 0;        // 0 for folders
    SettingsSnapshot settings;
    bool withdrawn = false;       // attempted and provably made nothing: listed nowhere
};

// Every operation takes the journal's own lock, so callers from the worker, the
// upload threads and the GUI thread never see it half changed.
class CreationJournal {
public:
    explicit CreationJournal(InstallerLog& log) : log_(log) {}

    // Appends a not-yet-done entry, logs it, returns its index.
    std::size_t add(int kind, bool is_file, const std::string& path, const SettingsSnapshot& settings,
                    std::int64_t size);
    void mark_done(std::size_t index);
    // For an attempt that created nothing (the server refused it before any data), so that a
    // removal does not take away what was there before. Indices stay valid.
    void withdraw(std::size_t index);
    bool was_created(int kind, const std::string& path) const;
    // Indices, newest first, of entries of `kind` made under other target settings.
    std::vector<std::size_t> entries_made_elsewhere(int kind, const InstallSettings& settings) const;
    bool settings_changed(int kind, const InstallSettings& settings) const;
    bool forget_entries_made_elsewhere(int kind, const InstallSettings& settings);
    // The same, but only for the entries that `gone` says are no longer there.
    bool forget_entries_made_elsewhere(int kind, const InstallSettings& settings,
                                       const std::function<bool(const JournalEntry&)>& gone);
    void entries_of_kind(int kind, std::vector<JournalEntry>& out) const;
    std::size_t size() const;

private:
    // Done entries per kind and path, so that the per-file lookup of an upload or an
    // unpack does not walk the whole journal.
    struct DoneKey {
        int kind;
        std::string path;
        bool operator==(const DoneKey&) const = default;
    };
    struct DoneKeyHash {
        std::size_t operator()(const DoneKey& k) const;
    };

    std::vector<std::size_t> elsewhere_unlocked(int kind, const InstallSettings& settings) const;
    void count_done_unlocked(const JournalEntry& e, int step);
    InstallerLog& log_;
    std::vector<JournalEntry> entries_;
    std::unordered_map<DoneKey, std::size_t, DoneKeyHash> done_count_;
    mutable tv::counting_semaphore<1> lock_{1};
};

}  // namespace tv
