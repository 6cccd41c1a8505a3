// The setup hook: runs once when the event loop starts, after the main window exists.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/folders.h"

namespace ombrix::app {

// Removes a stale "replace-undo" folder and installs the crash-log panic hook and the
// fatal-signal handlers. Reports no failure.
void setup_app(const platform::Folders& folders);

// The folder that holds the Replace in Files backups and "record.json".
std::optional<std::filesystem::path> replace_undo_dir(const platform::Folders& folders);

// True while "record.json" in that folder is younger than seven days.
bool replace_undo_record_fresh(const platform::Folders& folders);

// The same rule for "record.json" in `dir`, as of `now`: a record exactly seven days old, one
// dated after `now`, and a missing one are stale.
bool replace_undo_record_fresh(const std::filesystem::path& dir,
                               std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The first step of `setup_app`: removes the "replace-undo" folder unless its record is
// fresh. Failures leave the folder for the next start.
void remove_stale_replace_undo(const platform::Folders& folders);

}  // namespace ombrix::app
