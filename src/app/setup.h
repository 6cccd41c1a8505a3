// The setup hook: runs once when the event loop starts, after the main window exists.
#pragma once

#include "platform/folders.h"

namespace ombrix::app {

// Removes a stale "replace-undo" folder, starts the sweep of stale large-file working
// copies, and installs the crash-log panic hook and the
// fatal-signal handlers. Reports no failure.
void setup_app(const platform::Folders& folders);

}  // namespace ombrix::app
