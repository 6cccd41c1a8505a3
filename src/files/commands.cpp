#include "app/subsystem_commands.h"

namespace ombrix::files {

void register_commands(app::CommandTable& table) { (void)table; }

}  // namespace ombrix::files
