// The terminal commands, all answered on the main thread: `pty_start`, `pty_write`,
// `pty_resize`, `pty_ack`, `pty_kill`, `pty_kill_all` and `pty_shells`.
#include "pty/commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pty/shells.h"
#include "pty/terminals.h"

namespace ombrix::pty {
namespace {

using rpc::CommandContext;
using rpc::CommandKind;
using rpc::field;
using rpc::Reply;

struct WriteArgs {
  std::uint32_t id = 0;
  std::string data;
};
// The sizes are 16 bits wide, as in the system's own window size structure.
struct ResizeArgs {
  std::uint32_t id = 0;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};
struct AckArgs {
  std::uint32_t id = 0;
  std::uint32_t count = 0;
};
struct IdArgs {
  std::uint32_t id = 0;
};

// Answers with the new terminal's id, which the page passes back in the later commands, or with
// the reason as error text.
Reply pty_start(CommandContext& ctx, StartRequest args) {
  auto id = start_terminal(ctx.state, ctx.events, args);
  if (!id) return rpc::ErrorText{id.message()};
  return Json(*id);
}

// The arguments come by value, so the input can be moved on without copying it.
Reply pty_write(CommandContext& ctx, WriteArgs args) {
  return rpc::to_reply(write_terminal(ctx.state, args.id, std::move(args.data)));
}

Reply pty_resize(CommandContext& ctx, ResizeArgs args) {
  return rpc::to_reply(resize_terminal(ctx.state, args.id, args.cols, args.rows));
}

// Answers null whatever the id, so the page learns nothing about whether that terminal still
// exists.
Reply pty_ack(CommandContext& ctx, AckArgs args) {
  output_shown(ctx.state, args.id, args.count);
  return Json(nullptr);
}

Reply pty_kill(CommandContext& ctx, IdArgs args) {
  kill_terminal(ctx.state, args.id);
  return Json(nullptr);
}

Reply pty_kill_all(CommandContext& ctx) {
  kill_all_terminals(ctx.state);
  return Json(nullptr);
}

// Looks the shells up anew on each call and needs no state from the context. The answer is an
// empty array when none are found.
Reply pty_shells(CommandContext&) {
  Json out = Json::array();
  for (const auto& shell : discover_shells(system_probe())) out.push_back(shell.to_json());
  return out;
}

}  // namespace

// Each row ties a command's name and its argument names to the members they fill. These strings
// are what callers send, so renaming one here breaks them, while renaming a struct member does
// not. The type given to `add` has to be the one the handler takes as its second parameter.
void register_commands(rpc::CommandTable& table) {
  using rpc::path_field;
  using rpc::system_field;
  // Sync commands hold up the main thread until they return, so a handler added here should not
  // wait for long.
  table.add<StartRequest>("pty_start", CommandKind::Sync,
                          {path_field("cwd", &StartRequest::cwd), field("cols", &StartRequest::cols),
                           field("rows", &StartRequest::rows), system_field("command", &StartRequest::command),
                           system_field("shell", &StartRequest::shell)},
                          pty_start);
  table.add<WriteArgs>("pty_write", CommandKind::Sync, {field("id", &WriteArgs::id), field("data", &WriteArgs::data)},
                       pty_write);
  table.add<ResizeArgs>("pty_resize", CommandKind::Sync,
                        {field("id", &ResizeArgs::id), field("cols", &ResizeArgs::cols), field("rows", &ResizeArgs::rows)},
                        pty_resize);
  table.add<AckArgs>("pty_ack", CommandKind::Sync, {field("id", &AckArgs::id), field("count", &AckArgs::count)}, pty_ack);
  table.add<IdArgs>("pty_kill", CommandKind::Sync, {field("id", &IdArgs::id)}, pty_kill);
  // Commands without arguments use the form of `add` that takes no type and no field list, and
  // their handlers receive the context alone.
  table.add("pty_kill_all", CommandKind::Sync, pty_kill_all);
  table.add("pty_shells", CommandKind::Sync, pty_shells);
}

}  // namespace ombrix::pty
