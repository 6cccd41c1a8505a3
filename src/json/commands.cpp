// The JSON commands, one row each with a named handler: the text commands `json_format`,
// `json_minify`, `json_validate` and `big_json_validate`, the large-file tree commands
// `big_json_root`, `big_json_children`, `big_json_count` and `big_line_of_offset`; and their
// answers' wire form.
#include <cstdint>
#include <optional>
#include <string>

#include "json/big_json_validate.h"
#include "json/commands.h"
#include "json/tools/fast_path.h"
#include "json/tools/format_json_stream.h"
#include "json/tools/json_escape.h"
#include "json/tree/tree_commands.h"

namespace ombrix::json {
namespace {

// The interface sends 1 to 8; anything far beyond would be built as a string of that many
// spaces before formatting starts.
constexpr std::uint64_t kMaxIndent = 16;

struct FormatArgs {
  rpc::BorrowedText text;
  std::optional<std::uint64_t> indent;
  std::optional<bool> useTabs;
};

struct MinifyArgs {
  rpc::BorrowedText text;
};

struct ValidateArgs {
  rpc::BorrowedText text;
  std::optional<bool> jsonc;
};

struct BigValidateArgs {
  std::uint32_t id = 0;
  bool jsonc = false;
};

struct TreeRootArgs {
  std::uint32_t id = 0;
};

struct TreeChildrenArgs {
  std::uint32_t id = 0;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> resume;
  std::uint64_t firstIndex = 0;
  std::uint64_t limit = 0;
};

struct TreeCountArgs {
  std::uint32_t id = 0;
  std::uint64_t start = 0;
};

struct LineOfOffsetArgs {
  std::uint32_t id = 0;
  std::uint64_t offset = 0;
};

template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// {key, index, kind, preview, start, end, count} in this order.
Json pack_node(const tree::JsonTreeNode& node) {
  Json j = Json::object();
  j["key"] = or_null(node.key);
  j["index"] = node.index;
  j["kind"] = std::string(tree::kind_name(node.kind));
  j["preview"] = node.preview;
  j["start"] = node.start;
  j["end"] = or_null(node.end);
  j["count"] = or_null(node.count);
  return j;
}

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

// A long output is not escaped into the record: it goes beside it as it is, and the page
// decodes it once, where escaping and reading it back would cost more than the formatting.
rpc::Reply answer(JsonToolResult result) {
  if (!result.output || result.output->size() < rpc::kLongTextBytes) return rpc::RawJson{tool_answer(std::move(result))};
  std::string output = std::move(*result.output);
  result.output.reset();
  rpc::RawJson reply{tool_answer(std::move(result)), {}};
  reply.texts.push_back(rpc::PlacedText{{std::string("output")}, std::move(output)});
  return reply;
}

// Valid strict JSON takes the fast path: a short text's output written straight into its
// answer, a long one's kept plain. The rest goes through the reader that knows comments,
// trailing commas and every error.
rpc::Reply formatted(std::string_view text, const JsonFormatMode& mode) {
  if (text.size() < rpc::kLongTextBytes) {
    if (auto fast = format_strict_json_answer(text, mode, valid_output_frame())) return rpc::RawJson{std::move(*fast), {}};
  } else if (auto fast = format_strict_json_fast(text, mode)) {
    return answer(std::move(*fast));
  }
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

rpc::Reply tree_root(rpc::CommandContext& ctx, TreeRootArgs args) {
  auto root = tree::big_json_root(ctx.state, args.id);
  if (!root) return rpc::ErrorText{root.message()};
  return pack_node(root.value());
}

rpc::Reply tree_children(rpc::CommandContext& ctx, TreeChildrenArgs args) {
  auto page = tree::big_json_children(ctx.state, args.id, args.start, args.resume, args.firstIndex, args.limit);
  if (!page) return rpc::ErrorText{page.message()};
  Json nodes = Json::array();
  for (const auto& node : page.value().nodes) nodes.push_back(pack_node(node));
  Json j = Json::object();
  j["nodes"] = std::move(nodes);
  j["next"] = or_null(page.value().next);
  return j;
}

rpc::Reply tree_count(rpc::CommandContext& ctx, TreeCountArgs args) {
  auto count = tree::big_json_count(ctx.state, args.id, args.start);
  if (!count) return rpc::ErrorText{count.message()};
  return Json(count.value());
}

rpc::Reply line_of_offset(rpc::CommandContext& ctx, LineOfOffsetArgs args) {
  auto line = tree::big_line_of_offset(ctx.state, args.id, args.offset);
  if (!line) return rpc::ErrorText{line.message()};
  return Json(line.value());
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
  table.add<TreeRootArgs>("big_json_root", CommandKind::Async, {field("id", &TreeRootArgs::id)}, tree_root);
  table.add<TreeChildrenArgs>("big_json_children", CommandKind::Async,
                              {field("id", &TreeChildrenArgs::id), field("start", &TreeChildrenArgs::start),
                               field("resume", &TreeChildrenArgs::resume),
                               field("firstIndex", &TreeChildrenArgs::firstIndex),
                               field("limit", &TreeChildrenArgs::limit)},
                              tree_children);
  table.add<TreeCountArgs>("big_json_count", CommandKind::Async,
                           {field("id", &TreeCountArgs::id), field("start", &TreeCountArgs::start)}, tree_count);
  table.add<LineOfOffsetArgs>("big_line_of_offset", CommandKind::Async,
                              {field("id", &LineOfOffsetArgs::id), field("offset", &LineOfOffsetArgs::offset)},
                              line_of_offset);
}

}  // namespace ombrix::json
