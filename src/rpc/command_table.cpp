/*
 * Keeps the commands by name, each with a uniform `run` function that the dispatcher can call.
 * Registration mistakes panic at once, while looking up an unknown name just gives null.
 */
#include "rpc/command_table.h"

#include "rpc/panic.h"

namespace ombrix::rpc {

void CommandTable::add(std::string name, CommandKind kind, std::function<Reply(CommandContext&)> body) {
  insert(CommandSpec{std::move(name), kind,
                     [body = std::move(body)](CommandContext& ctx, Payload&) { return body(ctx); },
                     nullptr});
}

// Must come after the command's `add`, since an unknown name panics.
void CommandTable::set_panic_reply(std::string_view name, std::function<Reply(std::string)> reply) {
  auto it = commands_.find(name);
  if (it == commands_.end()) panic("no command " + std::string(name) + " to give a panic answer");
  it->second.panic_reply = std::move(reply);
}

void CommandTable::insert(CommandSpec spec) {
  if (spec.name.size() < 7 || spec.name.size() > 23)
    panic("command name " + spec.name + " must have 7 to 23 characters");
  // Copied first, because `spec` is moved from in the same call that needs the name as key.
  std::string name = spec.name;
  if (!commands_.emplace(name, std::move(spec)).second) panic("command " + name + " registered twice");
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  // The same bounds as in `insert`; if they differed, a command could be registered and never
  // found.
  if (name.size() < 7 || name.size() > 23) return nullptr;
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, _] : commands_) out.push_back(name);
  return out;
}

}  // namespace ombrix::rpc
