// The shell's operations, one named row each, as the command table holds the back end's
// commands: the name, the decoder of its argument record and the call. The table is the
// page API: an operation without a row is refused before anything runs, so the list of what
// the page may call exists once.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "rpc/args.h"
#include "shell/core/app_record.h"
#include "shell/core/shell_operations.h"

namespace ombrix::shell {

// What an operation works on. `window` is set for every row that needs it: the core answers
// "not available without a window" before such a row runs without one.
struct OperationContext {
  const AppRecord& app;
  ShellOperations* window = nullptr;
  // The close round: "close-requested" to a page that listens, else the window goes.
  std::function<void()> request_close;
};

enum class NeedsWindow { kYes, kNo };

struct OperationSpec {
  std::string name;
  NeedsWindow needs_window = NeedsWindow::kYes;
  // Decodes the arguments (moving their texts out) and runs the call, which answers `reply`.
  std::function<void(OperationContext&, rpc::Payload&, Reply)> run;
};

class OperationTable {
 public:
  template <class A>
  void add(std::string name, std::vector<rpc::Field<A>> fields, void (*call)(OperationContext&, A, Reply),
           NeedsWindow needs_window = NeedsWindow::kYes) {
    std::string op = name;
    insert(OperationSpec{std::move(name), needs_window,
                         [op, fields = std::move(fields), call](OperationContext& ctx, rpc::Payload& payload,
                                                                 Reply reply) {
                           auto args = rpc::decode_args<A>(op, payload, fields);
                           if (!args) return reply(make_error(args.message()));
                           call(ctx, std::move(args).value(), std::move(reply));
                         }});
  }

  // An operation without arguments.
  void add(std::string name, void (*call)(OperationContext&, Reply), NeedsWindow needs_window = NeedsWindow::kYes);

  const OperationSpec* find(std::string_view name) const;
  // Sorted: what the page may call.
  std::vector<std::string> names() const;

 private:
  void insert(OperationSpec spec);
  std::map<std::string, OperationSpec, std::less<>> operations_;
};

// Every operation of the shell.
const OperationTable& shell_operation_table();

// "shell operation {op} is not allowed" unless `op` has a row.
Status check_shell_operation(std::string_view op);

// "opening {url} is not allowed" unless the url matches one of the record's patterns.
Status check_open_url(const AppRecord& app, std::string_view url);

}  // namespace ombrix::shell
