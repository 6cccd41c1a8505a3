// The program's whole command table: the one place that lists every subsystem's rows.
#pragma once

#include "rpc/command_table.h"

namespace ombrix::app {

rpc::CommandTable build_command_table();

}  // namespace ombrix::app
