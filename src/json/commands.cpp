// The JSON text commands, one row each with a named handler: `json_format`, `json_minify`,
// `json_validate` and `big_json_validate`; and their answers' wire form.
#include <cstdint>
#include <optional>
#include <string>

#include "json/big_json_validate.h"
#include "json/commands.h"
#include "json/text_argument.h"
#include "json/tools/fast_path.h"
#include "json/tools/format_json_stream.h"
#include "json/tools/json_escape.h"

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

std::string answer_head(bool ok) { return ok ? "{\"ok\":true,\"output\":" : "{\"ok\":false,\"output\":"; }

std::string answer_tail(const std::optional<JsonToolError>& error, bool stripped) {
  std::string tail = ",\"error\":";
  if (error) {
    tail += "{\"line\":" + std::to_string(error->line) + ",\"column\":" + std::to_string(error->column) +
            ",\"message\":\"";
    append_json_escaped(tail, error->message);
    tail += "\"}";
  } else {
    tail += "null";
  }
  tail += stripped ? ",\"stripped\":true}" : ",\"stripped\":false}";
  return tail;
}

rpc::Reply answer(JsonToolResult result) { return rpc::RawJson{tool_answer(std::move(result))}; }

// Valid strict JSON is written straight into its answer; the rest goes through the reader
// that knows comments, trailing commas and every error.
rpc::Reply formatted(std::string_view text, const JsonFormatMode& mode) {
  if (auto fast = format_strict_json_answer(text, mode, valid_output_frame())) return rpc::RawJson{std::move(*fast)};
  return answer(format_json_exact(text, mode, true));
}

// The failure has no place in the text, so it carries no position: the interface then shows
// the message alone instead of moving the cursor.
rpc::Reply unfinished(std::string reason) {
  return answer(JsonToolResult::failure({0, 0, "Ombrix could not finish this: " + reason}));
}

rpc::Reply format(rpc::CommandContext&, FormatArgs args) {
  std::string unit;
  if (args.useTabs.value_or(false)) {
    unit = "\t";
  } else {
    std::uint64_t indent = args.indent.value_or(2);
    if (indent > kMaxIndent)
      return answer(JsonToolResult::failure({0, 0,
                                             "an indent of " + std::to_string(indent) + " spaces is too large (at most " +
                                                 std::to_string(kMaxIndent) + ")"}));
    unit.assign(indent, ' ');
  }
  return formatted(args.text.text, JsonFormatMode::pretty(std::move(unit)));
}

rpc::Reply minify(rpc::CommandContext&, MinifyArgs args) { return formatted(args.text.text, JsonFormatMode::minify()); }

rpc::Reply validate(rpc::CommandContext&, ValidateArgs args) {
  return answer(format_json_stream(args.text.text, JsonFormatMode::check(), args.jsonc.value_or(false)));
}

// A failed task of the large-file check answers the task's own text as a plain error.
rpc::Reply validate_big(rpc::CommandContext& ctx, BigValidateArgs args) {
  auto result = big_json_validate(ctx.state, args.id, args.jsonc);
  if (!result) return rpc::ErrorText{result.message()};
  return answer(std::move(result).value());
}

}  // namespace

std::string tool_answer(JsonToolResult result) {
  std::string head = answer_head(result.ok);
  std::string tail = answer_tail(result.error, result.stripped);
  if (!result.output) return head + "null" + tail;
  return escape_between(std::move(*result.output), head + "\"", "\"" + tail);
}

AnswerFrame valid_output_frame() {
  static const std::string head = answer_head(true) + "\"";
  static const std::string tail = "\"" + answer_tail(std::nullopt, false);
  return {head, tail};
}

void register_commands(rpc::CommandTable& table) {
  using rpc::CommandKind;
  using rpc::field;
  table.add<FormatArgs>("json_format", CommandKind::Async,
                        {field("text", &FormatArgs::text), field("indent", &FormatArgs::indent),
                         field("useTabs", &FormatArgs::useTabs)},
                        format);
  table.add<MinifyArgs>("json_minify", CommandKind::Async, {field("text", &MinifyArgs::text)}, minify);
  table.add<ValidateArgs>("json_validate", CommandKind::Async,
                          {field("text", &ValidateArgs::text), field("jsonc", &ValidateArgs::jsonc)}, validate);
  for (const char* name : {"json_format", "json_minify", "json_validate"}) table.set_panic_reply(name, unfinished);
  table.add<BigValidateArgs>("big_json_validate", CommandKind::Async,
                             {field("id", &BigValidateArgs::id), field("jsonc", &BigValidateArgs::jsonc)},
                             validate_big);
}

}  // namespace ombrix::json
