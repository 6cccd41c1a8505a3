/*
 * Finds a request's command and runs it on the calling thread or, for Async, on the pool. Both
 * ways go through `run_contained`, which turns an exception into a reply and sends the answer.
 */
#include "rpc/dispatcher.h"

#include "common/quote.h"
#include "rpc/blocking_pool.h"
#include "rpc/panic.h"

namespace ombrix::rpc {

std::string panic_text(std::uint64_t task_id, const std::string& message) {
  std::string text = "task " + std::to_string(task_id) + " panicked";
  if (!message.empty()) text += " with message " + quote_text(message);
  return text;
}

Dispatcher::Dispatcher(const CommandTable& table, CommandContext& ctx) : table_(table), ctx_(ctx) {}

std::string Dispatcher::not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void Dispatcher::caller_gone(CallerId caller) { ctx_.state.drop_rests_of(caller); }

void Dispatcher::run_contained(const CommandSpec& spec, Request& request, std::uint64_t task_id) {
  Reply reply;
  try {
    // A copy for each request: pool threads run at the same time, and writing `caller` into the
    // shared context would mix up their pages.
    CommandContext ctx = ctx_;
    ctx.caller = request.caller;
    reply = spec.run(ctx, request.args);
  } catch (...) {
    // Nothing a handler does may end the program: the panic is logged and answered.
    PanicInfo info = panic_from_current_exception();
    std::string text = panic_text(task_id, info.message);
    reply = spec.panic_reply ? spec.panic_reply(text) : Reply(ErrorText{text});
  }
  request.answer.send(std::move(reply));
}

bool Dispatcher::dispatch_command(Request&& request) {
  const CommandSpec* spec = table_.find(request.name);
  // The request has not been moved from yet, so the caller can still answer it.
  if (!spec) return false;
  // `fetch_add` gives the old value, so the first task is number 1; unknown names use up no
  // number.
  std::uint64_t task_id = next_task_id_.fetch_add(1) + 1;
  if (spec->kind != CommandKind::Async) {
    run_contained(*spec, request, task_id);
    return true;
  }
  // The task owns the request but only points to the spec and this dispatcher, so the table and
  // the dispatcher must outlive it.
  ctx_.pool.spawn([this, spec, task_id, req = std::move(request)]() mutable {
    run_contained(*spec, req, task_id);
  });
  return true;
}

}  // namespace ombrix::rpc
