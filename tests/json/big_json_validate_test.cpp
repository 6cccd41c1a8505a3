// `big_json_validate` over real files opened as large documents, through the dispatcher.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "support/command_harness.h"

namespace ombrix::json {
namespace {

// Runs big_json_validate on files written to a scratch folder and opened with big_open, whose id
// the later commands take. Fixture wraps the commands: validate() turns both outcomes into one
// JSON value, a record or an error string, so a single comparison covers either. A document that
// is to be edited is opened with open_indexed, which waits for the line index first. The expected
// records come from failed() and kValid.
struct Fixture : ombrix::testing::CommandHarness {
  std::uint32_t open(const std::string& path) {
    rpc::Reply r = call("big_open", Json{{"path", path}});
    if (!std::holds_alternative<Json>(r)) {
      ADD_FAILURE() << "big_open failed";
      return 0;
    }
    return std::get<Json>(r)["id"].get<std::uint32_t>();
  }
  // Edits need the finished line index.
  std::uint32_t open_indexed(const std::string& path) {
    std::uint32_t id = open(path);
    // Polls up to 30,000 times with 2 ms pauses, about a minute at least. The id is returned
    // either way, and an edit that is then refused is reported by edit().
    for (int i = 0; i < 30000; ++i) {
      rpc::Reply r = call("big_info", Json{{"id", id}});
      if (std::holds_alternative<Json>(r) && std::get<Json>(r)["indexed"] == true) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return id;
  }
  void edit(const char* name, Json args) {
    rpc::Reply r = call(name, std::move(args));
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) ADD_FAILURE() << name << ": " << e->text;
  }
  // The record, or the plain error text as a JSON string.
  Json validate(std::uint32_t id, bool jsonc = false) {
    rpc::Reply r = call("big_json_validate", Json{{"id", id}, {"jsonc", jsonc}});
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) return Json(e->text);
    // The record arrives as ready-made JSON text, unlike the Json value of big_open, so it is
    // parsed before comparison.
    return Json::parse(std::get<rpc::RawJson>(r).text);
  }
};

// Builds the whole record expected for a syntax error, so a comparison also checks that output is
// null and stripped is false. Line and column count from 1.
Json failed(std::uint64_t line, std::uint64_t column, const std::string& message) {
  Json j = Json::object();
  j["ok"] = false;
  j["output"] = nullptr;
  j["error"] = Json::object();
  j["error"]["line"] = line;
  j["error"]["column"] = column;
  j["error"]["message"] = message;
  j["stripped"] = false;
  return j;
}
const Json kValid = Json::parse(R"({"ok":true,"output":null,"error":null,"stripped":false})");

TEST(BigJsonValidate, ChecksTheFileOfALargeDocument) {
  ombrix::testing::ScratchDir dir;
  Fixture f;
  EXPECT_EQ(f.validate(f.open(dir.write("ok.json", "{\n  \"a\": [1, 2.5e3, \"\xC3\xA9\"]\n}\n"))), kValid);
  EXPECT_EQ(f.validate(f.open(dir.write("empty.json", ""))), failed(1, 1, "EOF while parsing a value"));
  std::uint32_t commented = f.open(dir.write("c.jsonc", "[1, // one\n 2,]"));
  // In "[1, // one" the first slash is the fifth character, hence column 5.
  EXPECT_EQ(f.validate(commented), failed(1, 5, "comments are not allowed in JSON (they are in JSONC)"));
  // JSONC accepts the trailing comma before the bracket as well as the comment.
  EXPECT_EQ(f.validate(commented, true), kValid);
  // An error on the first line of a marked file counts the mark as a column.
  EXPECT_EQ(f.validate(f.open(dir.write("bom.json", "\xEF\xBB\xBF{\"a\" 1}"))), failed(1, 7, "expected `:`"));
  // Columns count characters, not bytes: two spaces, the quote and the two-byte é fill columns 1
  // to 4, and the stray byte is at 5.
  EXPECT_EQ(f.validate(f.open(dir.write("bad.json", "[\n1,\n  \"\xC3\xA9\xFF\"]"))),
            failed(3, 5, "not valid UTF-8 text (JSON must be UTF-8)"));
  EXPECT_EQ(f.validate(9999), Json("large document 9999 is not open"));
  // Called directly, because validate() always supplies jsonc.
  rpc::Reply missing = f.call("big_json_validate", Json{{"id", 1}});
  EXPECT_EQ(std::get<rpc::ErrorText>(missing).text,
            "invalid args `jsonc` for command `big_json_validate`: command big_json_validate missing required key jsonc");
  // The length is given because the text contains zero bytes, where a plain C string would end.
  EXPECT_EQ(f.validate(f.open(dir.write("utf16.json", std::string("\xFF\xFE[\0]\0", 6)))),
            Json("this file is UTF-16; JSON must be UTF-8"));
}

TEST(BigJsonValidate, FilesLargerThanTheReadWindow) {
  ombrix::testing::ScratchDir dir;
  Fixture f;
  std::string text = "[";
  // Grows the text past 9 MiB with valid records, one on each line, so the only error is in the
  // very last line.
  for (int i = 0; text.size() < (9u << 20); ++i) text += "{\"n\": " + std::to_string(i) + ", \"s\": \"x\\ty\"},\n";
  text += "{\"last\": tru}]";
  // Starts at 1 because the last line has no newline of its own. In it, tru begins at column 10.
  std::uint64_t lines = 1;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(f.validate(f.open(dir.write("big.json", text))), failed(lines, 10, "expected value"));
}

TEST(BigJsonValidate, EditsMustBeSavedFirst) {
  ombrix::testing::ScratchDir dir;
  Fixture f;
  std::string path = dir.write("doc.json", "[1,\n2]\n");
  std::uint32_t id = f.open_indexed(path);
  f.edit("big_replace_line", Json{{"id", id}, {"line", 1}, {"text", "x]"}});
  EXPECT_EQ(f.validate(id), Json("save your changes first: validation checks the file as saved"));
  // Undoing the only edit brings the document back to what is on disk, so validation is allowed
  // again without a save.
  f.edit("big_undo", Json{{"id", id}});
  EXPECT_EQ(f.validate(id), kValid);
  f.edit("big_replace_line", Json{{"id", id}, {"line", 1}, {"text", "x]"}});
  f.edit("big_save", Json{{"id", id}});
  EXPECT_EQ(f.validate(id), failed(2, 1, "expected value"));
}

TEST(BigJsonValidate, AFileThatShrankIsReportedWithoutACrash) {
  ombrix::testing::ScratchDir dir;
  Fixture f;
  std::string text = "[" + std::string(3u << 20, ' ') + "1]";
  std::string path = dir.write("shrinks.json", text);
  std::uint32_t id = f.open(path);
  // The file is cut after it was opened, from over 3 MiB to 1,000 bytes. What is left is a bracket
  // and spaces, which must be reported as a changed file and not as a syntax error.
  ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
  EXPECT_EQ(f.validate(id), Json("the file changed on disk while it was read; reopen it"));
}

}  // namespace
}  // namespace ombrix::json
