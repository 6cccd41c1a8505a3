/*
 * Builds a command table from the application's own rows and those of three subsystems.
 */
#include "app/subsystem_commands.h"

namespace ombrix::app {

CommandTable build_command_table() {
  CommandTable table;
  register_app_commands(table);
  files::register_commands(table);
  bigfile::register_commands(table);
  json::register_commands(table);
  return table;
}

}  // namespace ombrix::app
