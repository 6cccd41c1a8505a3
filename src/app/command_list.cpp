/*
 * Collects the application's rows and those of thirteen subsystems in one table, built afresh on
 * each call and handed to the caller by value.
 */
#include "app/command_list.h"

#include "app/app_commands.h"
#include "appdata/commands.h"
#include "bigfile/commands.h"
#include "explorer/commands.h"
#include "files/commands.h"
#include "format/commands.h"
#include "git/commands.h"
#include "http/commands.h"
#include "json/commands.h"
#include "lsp/commands.h"
#include "pty/commands.h"
#include "replace/commands.h"
#include "search/commands.h"
#include "watch/commands.h"

namespace ombrix::app {

rpc::CommandTable build_command_table() {
  rpc::CommandTable table;
  register_app_commands(table);
  // A new subsystem needs its header above and a call here; without the call the program still
  // builds, but the table lacks its commands.
  appdata::register_commands(table);
  files::register_commands(table);
  git::register_commands(table);
  bigfile::register_commands(table);
  json::register_commands(table);
  format::register_commands(table);
  pty::register_commands(table);
  lsp::register_commands(table);
  http::register_commands(table);
  search::register_commands(table);
  replace::register_commands(table);
  explorer::register_commands(table);
  watch::register_commands(table);
  return table;
}

}  // namespace ombrix::app
