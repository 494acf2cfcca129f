#pragma once
// Unpacking the package files into a local folder, resumable through the creation journal.
#include <cstdint>

#include "engine/local/entry_source.h"
#include "engine/model/listeners.h"
#include "engine/run/task_control.h"
#include "state/creation_journal.h"

namespace tv {

struct LocalInstallJob {
  EntrySource& source;
  CreationJournal& journal;
  SettingsSnapshot settings;
  LocalInstallListener& listener;
  TaskControl& control;
  // Receives the overall total after the first pass (the removal reads it).
  int64_t* overall_total = nullptr;
};

inline constexpr std::size_t kLocalChunk = 8192;

// True when every entry is in place; false after a reported failure or a stop.
bool install_local(LocalInstallJob& job);

// Deletes the journal's local entries made under other settings: files newest first, then folders.
void delete_local_entries_made_elsewhere(CreationJournal& journal, const InstallSettings& settings,
                                         TaskControl& control);

}  // namespace tv
