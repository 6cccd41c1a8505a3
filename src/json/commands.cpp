// The JSON text commands: `json_format`, `json_minify`, `json_validate` and
// `big_json_validate`.
#include <cstdint>
#include <optional>
#include <string>

#include "json/big_json_validate.h"
#include "json/commands.h"
#include "json/text_argument.h"
#include "json/tools/fast_path.h"
#include "json/tools/format_json_stream.h"
#include "json/tools/tool_answer.h"

namespace ombrix::json {
namespace {

// The interface sends 1 to 8; anything far beyond would be built as a string of that many
// spaces before formatting starts.
constexpr std::uint64_t kMaxIndent = 16;

struct FormatArgs {
  BorrowedText text;
  std::optional<std::uint64_t> indent;
  std::optional<bool> useTabs;
};

struct MinifyArgs {
  BorrowedText text;
};

struct ValidateArgs {
  BorrowedText text;
  std::optional<bool> jsonc;
};

struct BigValidateArgs {
  std::uint32_t id = 0;
  bool jsonc = false;
};

rpc::Reply answer(JsonToolResult result) { return rpc::RawJson{tool_result_json(std::move(result))}; }

// Valid strict JSON is written straight into its answer; the rest goes through the reader
// that knows comments, trailing commas and every error.
rpc::Reply formatted(std::string_view text, const JsonFormatMode& mode) {
  if (auto fast = format_strict_json_answer(text, mode)) return rpc::RawJson{std::move(*fast)};
  return answer(format_json_exact(text, mode, true));
}

// The failure has no place in the text, so it carries no position: the interface then shows
// the message alone instead of moving the cursor.
rpc::Reply unfinished(std::string reason) {
  return answer(JsonToolResult::failure({0, 0, "Ombrix could not finish this: " + reason}));
}

}  // namespace

rpc::Reply json_format(const FormatArgs& args);

void register_commands(rpc::CommandTable& table) {
  table.add<FormatArgs>("json_format", rpc::CommandKind::Async,
                        {rpc::field("text", &FormatArgs::text), rpc::field("indent", &FormatArgs::indent),
                         rpc::field("useTabs", &FormatArgs::useTabs)},
                        [](rpc::CommandContext&, FormatArgs args) -> rpc::Reply {
                          std::string unit;
                          if (args.useTabs.value_or(false)) {
                            unit = "\t";
                          } else {
                            std::uint64_t indent = args.indent.value_or(2);
                            if (indent > kMaxIndent)
                              return answer(JsonToolResult::failure(
                                  {0, 0, "an indent of " + std::to_string(indent) + " spaces is too large (at most " +
                                             std::to_string(kMaxIndent) + ")"}));
                            unit.assign(indent, ' ');
                          }
                          return formatted(args.text.text, JsonFormatMode::pretty(std::move(unit)));
                        });
  table.add<MinifyArgs>("json_minify", rpc::CommandKind::Async, {rpc::field("text", &MinifyArgs::text)},
                        [](rpc::CommandContext&, MinifyArgs args) -> rpc::Reply {
                          return formatted(args.text.text, JsonFormatMode::minify());
                        });
  table.add<ValidateArgs>("json_validate", rpc::CommandKind::Async,
                          {rpc::field("text", &ValidateArgs::text), rpc::field("jsonc", &ValidateArgs::jsonc)},
                          [](rpc::CommandContext&, ValidateArgs args) -> rpc::Reply {
                            return answer(format_json_stream(args.text.text, JsonFormatMode::check(),
                                                             args.jsonc.value_or(false)));
                          });
  for (const char* name : {"json_format", "json_minify", "json_validate"}) table.set_panic_reply(name, unfinished);
  // A failed task of the large-file check answers the task's own text as a plain error.
  table.add<BigValidateArgs>("big_json_validate", rpc::CommandKind::Async,
                             {rpc::field("id", &BigValidateArgs::id), rpc::field("jsonc", &BigValidateArgs::jsonc)},
                             [](rpc::CommandContext& ctx, BigValidateArgs args) -> rpc::Reply {
                               auto result = big_json_validate(ctx.state, args.id, args.jsonc);
                               if (!result) return rpc::ErrorText{result.message()};
                               return answer(std::move(result).value());
                             });
}

}  // namespace ombrix::json
