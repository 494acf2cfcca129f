#include "state/creation_journal.h"

#include "state/installer_log.h"
#include "state/sem_guard.h"

namespace tv {

std::size_t CreationJournal::add(int kind, bool is_file, const std::string& path, const SettingsSnapshot& settings,
                                 std::int64_t size) {
    std::size_t index;
    {
        SemGuard hold(lock_);
        entries_.push_back(JournalEntry{false, is_file, path, kind, size, settings});
        index = entries_.size() - 1;
    }
    log_.write(std::to_string(kind) + " " + path + " " + std::to_string(size) + " bytes CONTEXT : " +
               context_line(settings) + "\n");
    return index;
}

void CreationJournal::mark_done(std::size_t index) {
    SemGuard hold(lock_);
    if (index < entries_.size()) entries_[index].done = true;
}

bool CreationJournal::was_created(int kind, const std::string& path) const {
    SemGuard hold(lock_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->kind == kind && it->done && it->path == path) return true;
    return false;
}

std::vector<std::size_t> CreationJournal::elsewhere_unlocked(int kind, const InstallSettings& settings) const {
    std::vector<std::size_t> out;
    for (std::size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].kind == kind && (kind == kKindFtp || kind == kKindLocal) &&
            !same_target(kind, entries_[i].settings, settings))
            out.push_back(i);
    return out;
}

std::vector<std::size_t> CreationJournal::entries_made_elsewhere(int kind, const InstallSettings& settings) const {
    SemGuard hold(lock_);
    return elsewhere_unlocked(kind, settings);
}

bool CreationJournal::settings_changed(int kind, const InstallSettings& settings) const {
    return !entries_made_elsewhere(kind, settings).empty();
}

bool CreationJournal::forget_entries_made_elsewhere(int kind, const InstallSettings& settings) {
    SemGuard hold(lock_);
    // Newest first, so the indices still to remove stay valid.
    for (std::size_t i : elsewhere_unlocked(kind, settings)) entries_.erase(entries_.begin() + i);
    return true;
}

void CreationJournal::entries_of_kind(int kind, std::vector<JournalEntry>& out) const {
    SemGuard hold(lock_);
    for (const JournalEntry& e : entries_)
        if (e.kind == kind) out.push_back(e);
}

std::size_t CreationJournal::size() const {
    SemGuard hold(lock_);
    return entries_.size();
}

}  // namespace tv
