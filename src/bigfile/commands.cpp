#include "app/subsystem_commands.h"

namespace ombrix::bigfile {

void register_commands(app::CommandTable& table) { (void)table; }

}  // namespace ombrix::bigfile
