// The one lock that Replace in Files and its undo take for their whole run: both empty or
// read the replace-undo folder and its numbered backups, so two runs at once would restore
// one run's backup over another run's file.
#pragma once

#include <mutex>

namespace ombrix::replace {

std::mutex& replace_lock();

}  // namespace ombrix::replace
