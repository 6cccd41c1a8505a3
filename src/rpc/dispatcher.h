// `dispatch_command`: the back end's one entry for the page's requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "rpc/command_table.h"

namespace ombrix::rpc {

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, CommandContext& ctx);

  // True when the name is in the table: the request has been answered or handed to a task
  // that will answer it. False leaves the request unanswered; the shell then rejects the
  // call with `not_found_text`.
  bool dispatch_command(Request&& request);

  static std::string not_found_text(std::string_view name);

  // The page `caller` went away: what the shared state held for it alone is freed.
  void caller_gone(CallerId caller);

 private:
  void run_contained(const CommandSpec& spec, Request& request, std::uint64_t task_id);

  const CommandTable& table_;
  CommandContext& ctx_;
  std::atomic<std::uint64_t> next_task_id_{0};
};

// "task {id} panicked with message \"...\"", or "task {id} panicked" without a message.
std::string panic_text(std::uint64_t task_id, const std::string& message);

}  // namespace ombrix::rpc
