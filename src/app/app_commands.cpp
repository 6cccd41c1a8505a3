#include "app/subsystem_commands.h"

namespace ombrix::app {

void register_app_commands(CommandTable& table) { (void)table; }

}  // namespace ombrix::app
