/*
 * Keeps an in-memory list of created items and tells which are finished and which were made for a
 * target other than the given settings. add() returns an index that the caller later hands to
 * mark_done() or withdraw(), and done_count_ follows the done flags so that was_created() needs no
 * scan. Public methods take lock_, while the _unlocked helpers expect it to be held already.
 * Forgetting entries shifts later ones down, so an index obtained before that may name a different
 * entry.
 */
#include "state/creation_journal.h"

#include <functional>

#include "state/installer_log.h"
#include "platform/sem_guard.h"

namespace tv {

std::size_t CreationJournal::add(int kind, bool is_file, const std::string& path, const SettingsSnapshot& settings,
                                 std::int64_t size) {
    std::size_t index;
    {
        SemGuard hold(lock_);
        entries_.push_back(JournalEntry{false, is_file, path, kind, size, settings});
        // Read under the same hold as the push, or a concurrent add() could make both callers get
        // one index.
        index = entries_.size() - 1;
    }
    log_.write(std::to_string(kind) + " " + path + " " + std::to_string(size) + " bytes CONTEXT : " +
               context_line(settings) + "\n");
    return index;
}

std::size_t CreationJournal::DoneKeyHash::operator()(const DoneKey& k) const {
    return std::hash<std::string>{}(k.path) ^ (static_cast<std::size_t>(k.kind) * 0x9e3779b97f4a7c15ull);
}

// Two done entries for one kind and path count 2, so withdrawing one leaves 1 and was_created()
// stays true. A count that reaches 0 is erased because was_created() tests for the key, not its
// value.
void CreationJournal::count_done_unlocked(const JournalEntry& e, int step) {
    DoneKey key{e.kind, e.path};
    if (step > 0) {
        ++done_count_[key];
        return;
    }
    auto it = done_count_.find(key);
    if (it != done_count_.end() && --it->second == 0) done_count_.erase(it);
}

void CreationJournal::mark_done(std::size_t index) {
    SemGuard hold(lock_);
    // Stopping on a repeated call keeps one entry from being counted twice.
    if (index >= entries_.size() || entries_[index].done) return;
    entries_[index].done = true;
    count_done_unlocked(entries_[index], +1);
}

void CreationJournal::withdraw(std::size_t index) {
    SemGuard hold(lock_);
    if (index >= entries_.size() || entries_[index].withdrawn) return;
    if (entries_[index].done) count_done_unlocked(entries_[index], -1);
    entries_[index].done = false;
    entries_[index].withdrawn = true;
}

bool CreationJournal::was_created(int kind, const std::string& path) const {
    SemGuard hold(lock_);
    return done_count_.count(DoneKey{kind, path}) != 0;
}

std::vector<std::size_t> CreationJournal::elsewhere_unlocked(int kind, const InstallSettings& settings) const {
    std::vector<std::size_t> out;
    for (std::size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].kind == kind && !entries_[i].withdrawn &&
            (kind == kKindFtp || kind == kKindLocal) && !same_target(kind, entries_[i].settings, settings))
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
    return forget_entries_made_elsewhere(kind, settings, [](const JournalEntry&) { return true; });
}

// The callback runs while lock_ is held, so it must not call back into this journal. Withdrawn
// entries are not offered to it and stay.
bool CreationJournal::forget_entries_made_elsewhere(int kind, const InstallSettings& settings,
                                                    const std::function<bool(const JournalEntry&)>& gone) {
    SemGuard hold(lock_);
    const std::vector<std::size_t> elsewhere = elsewhere_unlocked(kind, settings);
    if (elsewhere.empty()) return true;
    // One pass keeping the survivors in order, rather than one erase (and shift) per entry.
    std::vector<bool> drop(entries_.size(), false);
    for (std::size_t i : elsewhere) drop[i] = gone(entries_[i]);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (drop[i]) {
            if (entries_[i].done) count_done_unlocked(entries_[i], -1);
            continue;
        }
        // With A, B, C, D and B dropped, C moves to 1, D to 2 and kept ends at 3.
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
    }
    entries_.resize(kept);
    return true;
}

// Appends copies in creation order without clearing what the caller already has in out.
void CreationJournal::entries_of_kind(int kind, std::vector<JournalEntry>& out) const {
    SemGuard hold(lock_);
    for (const JournalEntry& e : entries_)
        if (e.kind == kind && !e.withdrawn) out.push_back(e);
}

std::size_t CreationJournal::size() const {
    SemGuard hold(lock_);
    return entries_.size();
}

}  // namespace tv
