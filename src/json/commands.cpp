#include "app/subsystem_commands.h"

namespace ombrix::json {

void register_commands(app::CommandTable& table) { (void)table; }

}  // namespace ombrix::json
