/*
 * Connects three page commands to the app data functions: each handler takes the folders from the
 * command context, makes one call and turns its result into a JSON reply or an error text. Name
 * and link checks are left to the functions called.
 */
#include "appdata/commands.h"

#include <string>

#include "appdata/app_data.h"
#include "text/utf8.h"

namespace ombrix::appdata {
namespace {

struct NameArgs {
  std::string name;
};

struct WriteArgs {
  std::string name;
  std::string content;
};

rpc::Reply read_file(rpc::CommandContext& ctx, NameArgs a) {
  auto text = app_read(ctx.folders.roaming, a.name);
  if (!text) return rpc::ErrorText{text.message()};
  // A missing file answers null, which the page can tell from an empty file's "".
  if (!*text) return Json(nullptr);
  return Json(std::move(**text));
}

rpc::Reply write_file(rpc::CommandContext& ctx, WriteArgs a) {
  return rpc::to_reply(app_write(ctx.folders.roaming, a.name, a.content, ctx.folders.local / "recovery"));
}

rpc::Reply data_path(rpc::CommandContext& ctx) {
  auto dir = app_data_dir(ctx.folders.roaming);
  if (!dir) return rpc::ErrorText{dir.message()};
  // A Linux path may hold bytes that are not UTF-8, which a JSON string cannot carry.
  return Json(text::to_valid_utf8(dir->string()));
}

}  // namespace

void register_commands(rpc::CommandTable& table) {
  using rpc::CommandKind;
  using rpc::field;
  using rpc::path_field;
  table.add<NameArgs>("app_read", CommandKind::Sync, {path_field("name", &NameArgs::name)}, read_file);
  table.add<WriteArgs>("app_write", CommandKind::Sync,
                       {path_field("name", &WriteArgs::name), field("content", &WriteArgs::content)}, write_file);
  table.add("app_data_path", CommandKind::Sync, data_path);
}

}  // namespace ombrix::appdata
