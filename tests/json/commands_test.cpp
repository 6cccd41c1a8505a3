/*
 * Calls json_format, json_minify and json_validate by name through a command harness and compares
 * the replies with literal text, which pins down wording, member order and positions. A reply
 * takes one of two shapes: a JSON record with ok, output, error and stripped, which also reports a
 * bad document, or plain error text when the arguments cannot be decoded. A long output leaves the
 * record and travels as a separate text that names its place. The last test skips the commands and
 * parses back what tool_answer writes.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <random>
#include <string>

#include "json/commands.h"
#include "support/command_harness.h"

namespace ombrix::json {
namespace {

// Unpacks a reply into the shape a test expects. The wrong shape yields a null Json with a
// recorded failure, or a marker text, so the test goes on to its comparison instead of throwing
// from std::get.
struct Fixture : ombrix::testing::CommandHarness {
  // The answer as the page receives it, parsed back; member order is kept.
  Json result(std::string name, Json args) {
    rpc::Reply reply = call(std::move(name), std::move(args));
    const auto* raw = std::get_if<rpc::RawJson>(&reply);
    if (!raw) {
      ADD_FAILURE() << "not a JSON answer: "
                    << (std::holds_alternative<rpc::ErrorText>(reply) ? std::get<rpc::ErrorText>(reply).text : "?");
      return Json();
    }
    return ombrix::testing::json_of(reply);
  }
  std::string error(std::string name, rpc::Payload args) {
    rpc::Reply reply = call(std::move(name), std::move(args));
    const auto* e = std::get_if<rpc::ErrorText>(&reply);
    return e ? e->text : "<not an error>";
  }
};

// One call with a text argument on a fixture of its own.
rpc::Reply f_call(const char* name, const std::string& text) {
  Fixture f;
  return f.call(name, Json{{"text", text}});
}

// Members are inserted in the order the commands write them, because the tests compare dump() text
// and another order would fail.
Json ok_output(const std::string& output, bool stripped = false) {
  Json j = Json::object();
  j["ok"] = true;
  j["output"] = output;
  j["error"] = nullptr;
  j["stripped"] = stripped;
  return j;
}

TEST(JsonCommands, FormatMinifyAndValidateAnswerTheirRecord) {
  Fixture f;
  const std::string doc = "{\"a\": [1, 2], // note\n \"b\": {}, }";
  Json formatted = f.result("json_format", Json{{"text", doc}});
  EXPECT_EQ(formatted.dump(), ok_output("{\n  \"a\": [\n    1,\n    2\n  ], // note\n  \"b\": {},\n}").dump());
  EXPECT_EQ(f.result("json_format", Json{{"text", "[1]"}, {"indent", 4}})["output"], "[\n    1\n]");
  EXPECT_EQ(f.result("json_format", Json{{"text", "[1]"}, {"indent", 0}})["output"], "[\n1\n]");
  EXPECT_EQ(f.result("json_format", Json{{"text", "[[1]]"}, {"indent", 4}, {"useTabs", true}})["output"],
            "[\n\t[\n\t\t1\n\t]\n]");
  // With tabs the indent is not used at all, however large.
  EXPECT_EQ(f.result("json_format", Json{{"text", "[1]"}, {"indent", 1000000000000ull}, {"useTabs", true}})["output"],
            "[\n\t1\n]");
  // An explicit null counts as an argument left out: two spaces, no tabs.
  EXPECT_EQ(f.result("json_format", Json{{"text", "[1]"}, {"indent", nullptr}, {"useTabs", nullptr}})["output"],
            "[\n  1\n]");

  EXPECT_EQ(f.result("json_minify", Json{{"text", doc}}).dump(), ok_output("{\"a\":[1,2],\"b\":{}}", true).dump());
  EXPECT_EQ(f.result("json_minify", Json{{"text", "[ 1 ]"}}).dump(), ok_output("[1]").dump());

  EXPECT_EQ(f.result("json_validate", Json{{"text", "[1, 2]"}}).dump(),
            R"j({"ok":true,"output":null,"error":null,"stripped":false})j");
  EXPECT_EQ(f.result("json_validate", Json{{"text", doc}}).dump(),
            R"j({"ok":false,"output":null,"error":{"line":1,"column":15,"message":"comments are not allowed in JSON (they are in JSONC)"},"stripped":false})j");
  EXPECT_EQ(f.result("json_validate", Json{{"text", doc}, {"jsonc", true}})["ok"], true);
  // Three characters are read, so the end of input is reported at column 4, one past the last.
  EXPECT_EQ(f.result("json_format", Json{{"text", "[1,"}}).dump(),
            R"j({"ok":false,"output":null,"error":{"line":1,"column":4,"message":"EOF while parsing a value"},"stripped":false})j");
}

TEST(JsonCommands, ALongOutputTravelsBesideItsRecordUnescaped) {
  // A document past the long-text size, valid strict JSON (the fast path) and with a comment
  // (the exact reader): the record names the output's place, the output itself is plain.
  std::string items;
  // Each item holds a backslash and quotes, which would change if the output were escaped into the
  // record. The items alone reach kLongTextBytes, so even the minified output, with its two
  // brackets, is past that size.
  for (int i = 0; items.size() < rpc::kLongTextBytes; ++i) items += (i ? "," : "") + std::string("\"q\\\"") + std::to_string(i) + "\"";
  const std::string strict = "[" + items + "]";
  const std::string with_comment = "[" + items + "] // end";
  struct Case {
    const char* name;
    std::string text;
    std::string output_start;
    bool stripped;
  };
  const Case cases[] = {
      {"json_format", strict, "[\n  \"q\\\"0\",\n  \"q\\\"1\"", false},
      {"json_minify", strict, "[\"q\\\"0\",\"q\\\"1\"", false},
      {"json_format", with_comment, "[\n  \"q\\\"0\",\n", false},
      {"json_minify", with_comment, "[\"q\\\"0\",\"q\\\"1\"", true},
  };
  for (const auto& c : cases) {
    rpc::Reply reply = f_call(c.name, c.text);
    const auto* raw = std::get_if<rpc::RawJson>(&reply);
    ASSERT_TRUE(raw) << c.name;
    // Null does not mean that there was no output here: the text is in texts[0], and its place
    // says which member it belongs to.
    EXPECT_EQ(raw->text, std::string(R"j({"ok":true,"output":null,"error":null,"stripped":)j") +
                             (c.stripped ? "true}" : "false}"))
        << c.name;
    ASSERT_EQ(raw->texts.size(), 1u);
    EXPECT_EQ(raw->texts[0].at, rpc::Place{std::string("output")});
    // rfind with start 0 can match only at the front, so this is a prefix test.
    EXPECT_EQ(raw->texts[0].text.rfind(c.output_start, 0), 0u) << c.name << ": " << raw->texts[0].text.substr(0, 40);
  }
  // What fails has no output to carry, however long its text.
  rpc::Reply broken = f_call("json_format", strict + ",");
  ASSERT_TRUE(std::holds_alternative<rpc::RawJson>(broken));
  EXPECT_TRUE(std::get<rpc::RawJson>(broken).texts.empty());
  EXPECT_EQ(ombrix::testing::json_of(broken)["ok"], false);
}

TEST(JsonCommands, UnreasonableIndentIsRefusedWithoutAPosition) {
  Fixture f;
  // 16 is the largest indent accepted. The refusal below concerns the argument and not the
  // document, so line and column are 0, which no real position uses because counting starts at 1.
  EXPECT_EQ(f.result("json_format", Json{{"text", "[1]"}, {"indent", 16}})["ok"], true);
  Json refused = f.result("json_format", Json{{"text", "[1]"}, {"indent", 1000000000000ull}});
  EXPECT_EQ(refused.dump(),
            R"j({"ok":false,"output":null,"error":{"line":0,"column":0,"message":"an indent of 1000000000000 spaces is too large (at most 16)"},"stripped":false})j");
}

TEST(JsonCommands, ArgumentsAreDecodedByName) {
  Fixture f;
  // A decoding failure is answered with error text in place of the record, and the text names both
  // the argument and the command.
  EXPECT_EQ(f.error("json_format", Json::object()),
            "invalid args `text` for command `json_format`: command json_format missing required key text");
  EXPECT_EQ(f.error("json_validate", Json{{"text", 5}}),
            "invalid args `text` for command `json_validate`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(f.error("json_minify", Json{{"text", nullptr}}),
            "invalid args `text` for command `json_minify`: invalid type: null, expected a string");
  EXPECT_EQ(f.error("json_format", Json{{"text", "1"}, {"indent", -1}}),
            "invalid args `indent` for command `json_format`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(f.error("json_format", Json{{"text", "1"}, {"useTabs", "yes"}}),
            "invalid args `useTabs` for command `json_format`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(f.error("json_validate", Json{{"text", "1"}, {"jsonc", 1}}),
            "invalid args `jsonc` for command `json_validate`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(f.error("json_minify", rpc::Bytes{1, 2}),
            "invalid args `text` for command `json_minify`: command json_minify expected a value for key text but "
            "the IPC call used a bytes payload");
}

TEST(JsonCommands, AFailedTaskIsAnsweredInTheRecordWithoutAPosition) {
  Fixture f;
  for (const char* name : {"json_format", "json_minify", "json_validate"}) {
    // The reply builder is called directly with a made-up failure text, so no task has to fail for
    // this test.
    const rpc::CommandSpec* spec = f.table.find(name);
    ASSERT_TRUE(spec && spec->panic_reply) << name;
    EXPECT_EQ(spec->kind, rpc::CommandKind::Async);
    rpc::Reply reply = spec->panic_reply("task 3 panicked with message \"out of memory\"");
    ASSERT_TRUE(std::holds_alternative<rpc::RawJson>(reply));
    // Parsing also tests the escaping: a bare quote from the failure text would end the message
    // early and make the parse throw.
    EXPECT_EQ(Json::parse(std::get<rpc::RawJson>(reply).text).dump(),
              R"j({"ok":false,"output":null,"error":{"line":0,"column":0,"message":"Ombrix could not finish this: task 3 panicked with message \"out of memory\""},"stripped":false})j");
  }
}

TEST(ToolResultJson, EscapesEveryByteOfTheOutput) {
  // Outputs of every length around the escaper's block size, with every byte class.
  std::mt19937 rng(5);
  // The list has 15 entries, and the modulus in the loop below has to change with it.
  const std::string alphabet[] = {"a", "\"", "\\", "\n", "\r", "\t", "\b", "\f", std::string(1, '\x01'), "\x1f",
                                  "\x7f", "\xC3\xA9", "\xF0\x9F\x98\x80", " ", "/"};
  // len counts entries, not bytes. Two- and four-byte characters make many texts longer, which
  // shifts where an escape falls within a block.
  for (int len = 0; len < 200; ++len) {
    std::string text;
    for (int i = 0; i < len; ++i) text += alphabet[rng() % 15];
    JsonToolResult r;
    r.ok = true;
    r.output = text;
    r.stripped = len % 2;
    // The parser undoes the escaping, so equality shows that the needed escapes are there and
    // nothing else changed. Odd lengths set stripped, which covers both endings of the record.
    Json parsed = Json::parse(tool_answer(r));
    ASSERT_EQ(parsed["output"], text);
    EXPECT_EQ(parsed["stripped"], len % 2 == 1);
    EXPECT_EQ(parsed.begin().key(), "ok");
  }
}

}  // namespace
}  // namespace ombrix::json
