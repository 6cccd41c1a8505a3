// The large-file JSON tree commands over real files opened with `big_open`, through the
// dispatcher: their answers' wire form, their refusals and their line suffixes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/command_harness.h"

namespace ombrix::json {
namespace {

// Sends each command by name through the harness and turns the reply into a Json value, so a test
// can compare an answer and a refusal with the same equality check.
struct Fixture : ombrix::testing::CommandHarness {
  std::uint32_t open(const std::string& path) {
    Json info = ombrix::testing::json_of(call("big_open", Json{{"path", path}}));
    return info["id"].get<std::uint32_t>();
  }
  // Edits need the finished line index.
  std::uint32_t open_indexed(const std::string& path) {
    // Polls `big_info` until it reports `indexed`, pausing 2 ms between tries, so the wait lasts a
    // minute or more before the loop gives up.
    std::uint32_t id = open(path);
    for (int i = 0; i < 30000; ++i) {
      if (ombrix::testing::json_of(call("big_info", Json{{"id", id}}))["indexed"] == true) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return id;
  }
  // For setup steps whose answer doesn't matter. A refused command is recorded as a non-fatal
  // failure under its name, and the test goes on.
  void edit(const char* name, Json args) {
    rpc::Reply r = call(name, std::move(args));
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) ADD_FAILURE() << name << ": " << e->text;
  }
  // The answer, or the plain error text as a JSON string.
  Json ask(const char* name, Json args) {
    // The commands asked here answer with objects or numbers when they succeed, so a JSON string
    // in the result can only be a refusal.
    rpc::Reply r = call(name, std::move(args));
    if (auto* e = std::get_if<rpc::ErrorText>(&r)) return Json(e->text);
    return ombrix::testing::json_of(r);
  }
  Json root(std::uint32_t id) { return ask("big_json_root", Json{{"id", id}}); }
  Json children(std::uint32_t id, std::uint64_t start, Json resume, std::uint64_t first, std::uint64_t limit) {
    Json args{{"id", id}, {"start", start}, {"firstIndex", first}, {"limit", limit}};
    // A null `resume` leaves the argument out, which lists from the container's first child. A
    // page's `next` can be passed straight in, but a null one would start over rather than end.
    if (!resume.is_null()) args["resume"] = resume;
    return ask("big_json_children", std::move(args));
  }
  Json count(std::uint32_t id, std::uint64_t start) { return ask("big_json_count", Json{{"id", id}, {"start", start}}); }
  Json line(std::uint32_t id, std::uint64_t offset) {
    return ask("big_line_of_offset", Json{{"id", id}, {"offset", offset}});
  }
};

TEST(JsonTreeCommands, BrowseAFileByRootPagesCountsAndLines) {
  Fixture f;
  std::string path = f.dir.write("users.json", "{\n  \"users\": [\n    {\"name\": \"a\"},\n    {\"name\": \"b\"},\n  ],\n  \"n\": 2\n}\n");
  std::uint32_t id = f.open(path);
  // `end` and `count` are null because describing the root does not scan the container for its
  // closing bracket.
  EXPECT_EQ(f.root(id).dump(),
            R"({"key":null,"index":0,"kind":"object","preview":"{…}","start":0,"end":null,"count":null})");
  Json page = f.children(id, 0, nullptr, 0, 200);
  // Offsets are bytes from the start of the file: the `[` of "users" is byte 13 and its `]` is
  // byte 55, so the exclusive end is 56.
  EXPECT_EQ(page.dump(),
            R"({"nodes":[{"key":"users","index":0,"kind":"array","preview":"[…]","start":13,"end":56,"count":2},)"
            R"({"key":"n","index":1,"kind":"number","preview":"2","start":65,"end":66,"count":null}],"next":null})");
  EXPECT_EQ(f.count(id, 0), Json(2));
  EXPECT_EQ(f.count(id, 13), Json(2));  // the trailing comma adds no element
  EXPECT_EQ(f.line(id, 0), Json(1));
  EXPECT_EQ(f.line(id, 2), Json(2));  // just after the first line feed
  // Line feeds at bytes 1, 14, 33, 52 and 57 come before byte 65, which puts it on the sixth line.
  EXPECT_EQ(f.line(id, 65), Json(6));
  EXPECT_EQ(f.line(id, 10000), Json(8));  // past the end: the last line

  // A start that is not a bracket is refused with the line of that value.
  EXPECT_EQ(f.children(id, 65, nullptr, 0, 10), Json("not an object or array (line 6)"));
  EXPECT_EQ(f.count(id, 65), Json("not an object or array (line 6)"));
  // The file has 69 bytes, so offset 500 is past its end and the error carries the last line, 8.
  EXPECT_EQ(f.count(id, 500), Json("unexpected end of file (line 8)"));
  EXPECT_EQ(f.root(f.open(f.dir.write("empty.json", ""))), Json("the file is empty (line 1)"));
  EXPECT_EQ(f.root(9999), Json("large document 9999 is not open"));
  EXPECT_EQ(f.line(9999, 0), Json("large document 9999 is not open"));
}

TEST(JsonTreeCommands, PagesAreCappedAndResumeOnlyInsideTheContainer) {
  Fixture f;
  std::string text = "[";
  for (int i = 0; i < 6000; ++i) text += std::to_string(i) + ",\n";
  text += "{\"ok\": 1, \"bad\" 2} 7]\n";
  std::uint32_t id = f.open(f.dir.write("many.json", text));
  EXPECT_EQ(f.children(id, 0, nullptr, 0, 0)["nodes"].size(), 1u);  // a limit of 0 is taken as 1
  Json capped = f.children(id, 0, nullptr, 0, 100000);
  ASSERT_EQ(capped["nodes"].size(), 5000u);
  EXPECT_EQ(capped["nodes"][4999]["preview"], "4999");
  // The next page resumes at the byte where this one stopped and goes on counting indexes.
  Json rest = f.children(id, 0, capped["next"], 5000, 999);
  ASSERT_EQ(rest["nodes"].size(), 999u);
  EXPECT_EQ(rest["nodes"][0]["index"], 5000);
  EXPECT_EQ(rest["nodes"][0]["preview"], "5000");
  // A malformed member far into the file fails the page that reaches it, with its line.
  Json last = f.children(id, 0, rest["next"], 5999, 10);
  // Element 5999 is fine and the object after it is only skipped as a value, so its missing colon
  // goes unnoticed; the page fails at the 7, where a comma is due.
  EXPECT_EQ(last, Json("expected `,` or `]` (line 6001)")) << last.dump();
  std::uint64_t object = text.rfind('{');
  EXPECT_EQ(f.children(id, object, nullptr, 0, 10), Json("expected `:` after the key (line 6001)"));
  // The object and the 7 share one comma-separated segment, so they count once: 6000 + 1.
  EXPECT_EQ(f.count(id, 0), Json(6001));  // counting does not validate

  // Every resume outside start + 1 .. length is refused.
  for (std::uint64_t resume : {std::uint64_t{0}, std::uint64_t{text.size() + 1}, std::uint64_t{1} << 62})
    EXPECT_EQ(f.children(id, 0, resume, 0, 10),
              Json("the resume offset " + std::to_string(resume) + " is not inside this object or array (line 1)"));
  // The lowest resume allowed is the byte after the opening bracket, so the container's own start
  // is refused too. The line reported is the container's.
  EXPECT_EQ(f.children(id, object, object, 0, 10),
            Json("the resume offset " + std::to_string(object) + " is not inside this object or array (line 6001)"));
  EXPECT_EQ(f.children(id, 0, text.size(), 0, 10), Json("unterminated object or array (line 1)"));
  EXPECT_EQ(f.children(id, std::uint64_t{1} << 63, nullptr, 0, 10), Json("not an object or array (line 6002)"));
}

TEST(JsonTreeCommands, ReadOnlyTheFileAsSaved) {
  Fixture f;
  std::string path = f.dir.write("doc.json", "[1,\n2]\n");
  std::uint32_t id = f.open_indexed(path);
  // `line` counts from 0 here, unlike the answers of `big_line_of_offset`: 1 replaces the second
  // line, `2]`.
  f.edit("big_replace_line", Json{{"id", id}, {"line", 1}, {"text", "2, 3]"}});
  const Json refused("save your changes first: the tree reads the file as saved");
  EXPECT_EQ(f.root(id), refused);
  EXPECT_EQ(f.children(id, 0, nullptr, 0, 10), refused);
  EXPECT_EQ(f.count(id, 0), refused);
  EXPECT_EQ(f.line(id, 0), refused);
  // Undoing the only edit lifts the refusal without a save. The redo then brings the edit back,
  // and saving makes it part of the file the tree reads.
  f.edit("big_undo", Json{{"id", id}});
  EXPECT_EQ(f.count(id, 0), Json(2));
  f.edit("big_redo", Json{{"id", id}});
  f.edit("big_save", Json{{"id", id}});
  EXPECT_EQ(f.count(id, 0), Json(3));
  // The saved text is `[1,`, a line feed, then `2, 3]`, which places the 3 at byte 7.
  EXPECT_EQ(f.children(id, 0, nullptr, 0, 10)["nodes"][2]["start"], 7);

  const Json utf16("this file is UTF-16; JSON must be UTF-8");
  // The explicit length of 6 keeps the zero bytes; built from the literal alone, the string would
  // stop at the first of them.
  std::uint32_t wide = f.open(f.dir.write("wide.json", std::string("\xFF\xFE[\0]\0", 6)));
  EXPECT_EQ(f.root(wide), utf16);
  EXPECT_EQ(f.children(wide, 2, nullptr, 0, 10), utf16);
  EXPECT_EQ(f.count(wide, 2), utf16);
  EXPECT_EQ(f.line(wide, 0), utf16);
}

TEST(JsonTreeCommands, AFileThatShrankIsReportedWithoutACrash) {
  Fixture f;
  std::string text = "[" + std::string(3u << 20, ' ') + "1]";
  std::string path = f.dir.write("shrinks.json", text);
  std::uint32_t id = f.open(path);
  // Cut after opening, so the size known to the program is over 3 MiB while 1000 bytes remain. The
  // closing bracket was the last byte, so the count has to read past the cut.
  ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
  EXPECT_EQ(f.count(id, 0), Json("the file changed on disk while it was read; reopen it"));
}

TEST(JsonTreeCommands, ArgumentsAreCheckedByName) {
  Fixture f;
  // No document was opened, yet the error names the missing argument, so arguments are checked
  // before the id is looked up.
  rpc::Reply r = f.call("big_json_children", Json{{"id", 1}, {"start", 0}, {"limit", 5}});
  EXPECT_NE(ombrix::testing::error_of(r).find("firstIndex"), std::string::npos);
  // Offsets are unsigned, so a negative start is refused by name instead of wrapping round to a
  // huge offset.
  r = f.call("big_json_count", Json{{"id", 1}, {"start", -1}});
  EXPECT_NE(ombrix::testing::error_of(r).find("start"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::json
