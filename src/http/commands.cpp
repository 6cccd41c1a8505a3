/*
 * Exposes sending, cancelling and secret protection as named commands whose arguments are decoded
 * into small structs. A send and a cancel meet through the id that the caller passes to both and
 * through the HTTP state in the command context. The two secret commands derive the same key file
 * from the local folder, so one can open what the other sealed.
 */
#include "http/commands.h"

#include <cstdint>
#include <string>

#include "http/request.h"
#include "http/secrets.h"
#include "http/send.h"

namespace ombrix::http {
namespace {

using rpc::CommandContext;
using rpc::CommandKind;
using rpc::field;
using rpc::Reply;

struct SendArgs {
  std::uint32_t id = 0;
  HttpRequest request;
};
struct IdArgs {
  std::uint32_t id = 0;
};
struct TextArgs {
  std::string text;
};
struct DataArgs {
  std::string data;
};

Reply http_send(CommandContext& ctx, SendArgs args) {
  // The state outlives the send even if the program is closing around it.
  std::shared_ptr<rpc::HttpState> state = ctx.http;
  auto response = send_http_request(*state, args.id, args.request, SendOptions{});
  if (!response) return rpc::ErrorText{response.message()};
  return response->to_json();
}

// Replies null whether or not a send was found; a send that was stopped reports that in its own
// http_send reply.
Reply http_cancel(CommandContext& ctx, IdArgs args) {
  cancel_http_request(*ctx.http, args.id);
  return Json(nullptr);
}

Reply protect(CommandContext& ctx, TextArgs args) {
  return rpc::to_reply(secret_protect(protect_key_file(ctx.folders.local), args.text));
}

Reply unprotect(CommandContext& ctx, DataArgs args) {
  return rpc::to_reply(secret_unprotect(protect_key_file(ctx.folders.local), args.data));
}

}  // namespace

// http_send is Async because it waits until curl has ended; a cancel has to be able to run during
// that wait.
void register_commands(rpc::CommandTable& table) {
  table.add<SendArgs>("http_send", CommandKind::Async,
                      {field("id", &SendArgs::id), field("request", &SendArgs::request)}, http_send);
  table.add<IdArgs>("http_cancel", CommandKind::Sync, {field("id", &IdArgs::id)}, http_cancel);
  table.add<TextArgs>("secret_protect", CommandKind::Sync, {field("text", &TextArgs::text)}, protect);
  table.add<DataArgs>("secret_unprotect", CommandKind::Sync, {field("data", &DataArgs::data)}, unprotect);
}

}  // namespace ombrix::http
