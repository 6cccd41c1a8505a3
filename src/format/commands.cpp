// `format_external` {tool, args, text, cwd?}: asynchronous; answers a FormatResult, also when
// the task itself fails. Only undecodable arguments answer an error text.
#include "format/commands.h"

#include <optional>
#include <string>
#include <vector>

#include "format/format_external.h"

namespace ombrix::format {
namespace {

struct FormatExternalArgs {
  std::string tool;
  std::vector<std::string> args;
  std::string text;
  std::optional<std::string> cwd;
};

rpc::Reply run_formatter(rpc::CommandContext&, FormatExternalArgs args) {
  FormatRequest request{std::move(args.tool), std::move(args.args), std::move(args.text), std::move(args.cwd)};
  return format_external(std::move(request), FormatterPolicy::system()).to_json();
}

rpc::Reply task_failed(std::string reason) { return FormatResult::failure(std::move(reason)).to_json(); }

}  // namespace

void register_commands(rpc::CommandTable& table) {
  using rpc::field;
  table.add<FormatExternalArgs>("format_external", rpc::CommandKind::Async,
                                {field("tool", &FormatExternalArgs::tool), field("args", &FormatExternalArgs::args),
                                 field("text", &FormatExternalArgs::text), field("cwd", &FormatExternalArgs::cwd)},
                                run_formatter);
  table.set_panic_reply("format_external", task_failed);
}

}  // namespace ombrix::format
