// The replace-undo folder and the interface's record in it: where the backups of the last
// Replace in Files and "record.json" live, how long they count, and the text of the record,
// which is stored and answered without being looked into.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/folders.h"

namespace ombrix::replace {

// The folder that holds the Replace in Files backups and "record.json"; none without an
// application data folder.
std::optional<std::filesystem::path> replace_undo_dir(const platform::Folders& folders);

// True while "record.json" in that folder is younger than seven days.
bool replace_undo_record_fresh(const platform::Folders& folders);

// The same rule for "record.json" in `dir`, as of `now`: a record exactly seven days old, one
// dated after `now`, and a missing one are stale.
bool replace_undo_record_fresh(const std::filesystem::path& dir,
                               std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Removes the folder unless its record is fresh; run once at start. Failures leave the
// folder for the next start.
void remove_stale_replace_undo(const platform::Folders& folders);

// The record's text while it is fresh and valid UTF-8, else none. Never fails.
std::optional<std::string> replace_undo_record(const platform::Folders& folders);

// Stores `record` as "record.json" (the folder made first), or with none removes the folder
// with every backup in it. Without an application data folder the record is dropped
// quietly; a folder or file that cannot be written answers the system's text.
Status replace_undo_record_set(const platform::Folders& folders, const std::optional<std::string>& record);

}  // namespace ombrix::replace
