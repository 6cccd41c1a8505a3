// Each subsystem's rows of the command table.
#pragma once

#include "app/command_table.h"

namespace ombrix::app {
void register_app_commands(CommandTable& table);  // startup_paths, take_crash_report
}
namespace ombrix::files {
void register_commands(app::CommandTable& table);
}
namespace ombrix::bigfile {
void register_commands(app::CommandTable& table);
}
namespace ombrix::json {
void register_commands(app::CommandTable& table);
}
