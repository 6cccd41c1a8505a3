// The closed table of the program's named commands. Each subsystem adds its rows from its
// own `register_commands`; lookups are exact, byte for byte.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/args.h"
#include "rpc/command.h"
#include "rpc/command_context.h"

namespace ombrix::rpc {

enum class CommandKind {
  Sync,   // runs on the main thread before the next request is looked at
  Async,  // the whole body runs on the blocking pool
};

struct CommandSpec {
  std::string name;
  CommandKind kind;
  // Decodes the arguments (moving their texts out of the payload) and runs the body.
  std::function<Reply(CommandContext&, Payload&)> run;
  // Some commands put a panic's text into their own result record instead of failing.
  std::function<Reply(std::string)> panic_reply;
};

class CommandTable {
 public:
  template <class A>
  void add(std::string name, CommandKind kind, std::vector<Field<A>> fields,
           std::function<Reply(CommandContext&, A)> body) {
    std::string command = name;
    insert(CommandSpec{std::move(name), kind,
                       [command, fields = std::move(fields), body = std::move(body)](
                           CommandContext& ctx, Payload& payload) -> Reply {
                         auto args = decode_args<A>(command, payload, fields);
                         if (!args) return ErrorText{args.message()};
                         return body(ctx, std::move(args).value());
                       },
                       nullptr});
  }

  // A command without arguments.
  void add(std::string name, CommandKind kind, std::function<Reply(CommandContext&)> body);

  // Replaces how a command's panic is answered.
  void set_panic_reply(std::string_view name, std::function<Reply(std::string)> reply);

  const CommandSpec* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  void insert(CommandSpec spec);
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

}  // namespace ombrix::rpc
