// The setup hook: runs once when the event loop starts, after the main window exists.
#pragma once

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

}  // namespace ombrix::app
