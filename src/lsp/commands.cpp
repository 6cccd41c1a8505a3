/*
 * Binds each language-server command name to an argument struct and a handler. The field lists in
 * register_commands pair a request's member names with the struct members they fill, and the
 * handler gets the struct by value. Starting yields the id that sending, acknowledging and
 * stopping one server then take; those handlers keep nothing themselves and work on the sessions
 * in ctx.state. The look-ups need no session and answer from their arguments, the environment and
 * the file system.
 */
#include "lsp/commands.h"

#include <optional>
#include <string>
#include <vector>

#include "lsp/find_executable.h"
#include "lsp/find_root.h"
#include "lsp/servers.h"
#include "lsp/typescript.h"
#include "text/utf8.h"

namespace ombrix::lsp {
namespace {

using rpc::CommandContext;
using rpc::CommandKind;
using rpc::field;
using rpc::Reply;

struct SendArgs {
  std::uint32_t id = 0;
  std::string msg;
};
struct AckArgs {
  std::uint32_t id = 0;
  std::uint32_t count = 0;
};
struct IdArgs {
  std::uint32_t id = 0;
};
struct WhichArgs {
  std::string command;
};
struct RootArgs {
  std::string root;
};
struct FindRootArgs {
  std::string file;
  std::vector<std::string> markers;
  std::optional<std::string> fallback;
};

Reply lsp_start(CommandContext& ctx, StartRequest args) {
  auto id = start_server(ctx.state, ctx.events, args);
  if (!id) return rpc::ErrorText{id.message()};
  return Json(*id);
}

Reply lsp_send(CommandContext& ctx, SendArgs args) {
  return rpc::to_reply(send_message(ctx.state, args.id, args.msg));
}

// The count goes to the session's output accounting, which the reader thread consults before it
// emits another message. A page that stops acknowledging therefore holds the server's output back,
// and the server is ended once the hold time runs out. An id no longer in the table is ignored.
Reply lsp_ack(CommandContext& ctx, AckArgs args) {
  messages_taken(ctx.state, args.id, args.count);
  return Json(nullptr);
}

// Answers once the session has left the table; the kill normally runs on its own thread, so the
// process may still be alive at that moment.
Reply lsp_stop(CommandContext& ctx, IdArgs args) {
  stop_server(ctx.state, args.id);
  return Json(nullptr);
}

// Unlike lsp_stop, this returns only after the kill of each session has run, because
// stop_all_servers joins its threads.
Reply lsp_stop_all(CommandContext& ctx) {
  stop_all_servers(ctx.state);
  return Json(nullptr);
}

// No base folder is passed, so a relative command holding "/" counts from this process's folder,
// whereas lsp_start counts it from the request's cwd. Finding nothing is a null answer, not an
// error.
Reply lsp_which(CommandContext&, WhichArgs args) {
  auto found = find_executable(args.command);
  if (!found) return Json(nullptr);
  // Linux file names may hold any bytes, but a JSON string must be valid Unicode.
  return Json(text::to_valid_utf8(*found));
}

Reply lsp_typescript(CommandContext&, RootArgs args) {
  auto server = find_typescript_server(args.root);
  if (!server) return Json(nullptr);
  return server->to_json();
}

Reply lsp_typescript_found(CommandContext&, RootArgs args) { return Json(typescript_found(args.root)); }

Reply lsp_find_root(CommandContext&, FindRootArgs args) {
  return Json(text::to_valid_utf8(find_project_root(args.file, args.markers, args.fallback)));
}

}  // namespace

void register_commands(rpc::CommandTable& table) {
  using rpc::path_field;
  using rpc::system_field;
  table.add<StartRequest>("lsp_start", CommandKind::Sync,
                          {system_field("command", &StartRequest::command), system_field("args", &StartRequest::args),
                           path_field("cwd", &StartRequest::cwd)},
                          lsp_start);
  table.add<SendArgs>("lsp_send", CommandKind::Sync, {field("id", &SendArgs::id), field("msg", &SendArgs::msg)},
                      lsp_send);
  table.add<AckArgs>("lsp_ack", CommandKind::Sync, {field("id", &AckArgs::id), field("count", &AckArgs::count)},
                     lsp_ack);
  table.add<IdArgs>("lsp_stop", CommandKind::Sync, {field("id", &IdArgs::id)}, lsp_stop);
  table.add("lsp_stop_all", CommandKind::Sync, lsp_stop_all);
  table.add<WhichArgs>("lsp_which", CommandKind::Sync, {system_field("command", &WhichArgs::command)}, lsp_which);
  table.add<RootArgs>("lsp_typescript", CommandKind::Sync, {path_field("root", &RootArgs::root)}, lsp_typescript);
  table.add<RootArgs>("lsp_typescript_found", CommandKind::Sync, {path_field("root", &RootArgs::root)},
                      lsp_typescript_found);
  table.add<FindRootArgs>("lsp_find_root", CommandKind::Async,
                          {path_field("file", &FindRootArgs::file), path_field("markers", &FindRootArgs::markers),
                           path_field("fallback", &FindRootArgs::fallback)},
                          lsp_find_root);
}

}  // namespace ombrix::lsp
