// Pages of lines through `big_lines`.
#include <algorithm>
#include <gtest/gtest.h>

#include "bigfile/lines.h"
#include "bigfile/open.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::IndexGate;
using testing::TempDir;

// Widens each character with a zero high byte, which is right for ASCII only. The byte order mark
// is left to the caller.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
std::string utf16be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

struct PageCase {
  const char* name;
  std::string bytes;
  std::uint64_t start;
  std::uint64_t count;
  std::vector<std::string> lines;
  std::uint64_t total;
  std::vector<std::uint32_t> lossy;
};

TEST(BigLines, PagesOfSmallDocuments) {
  // U+FFFD in UTF-8, the text expected in place of an invalid byte.
  const std::string R = "\xEF\xBF\xBD";
  // The total is the document's breaks plus one whatever page is asked for, so a count of 0 or a
  // start past the end gives no lines but still a total of 2. A CR is dropped only as part of the
  // line's break.
  std::vector<PageCase> cases = {
      {"trailing break gives an empty last line", "a\nb\n", 0, 10, {"a", "b", ""}, 3, {}},
      {"empty document", "", 0, 10, {""}, 1, {}},
      {"CRLF line in an LF document, lone CR stays", "a\nb\r\nc\rd\n", 0, 10, {"a", "b", "c\rd", ""}, 4, {}},
      {"middle page", "0\n1\n2\n3\n4", 2, 2, {"2", "3"}, 5, {}},
      {"count 0", "a\nb", 0, 0, {}, 2, {}},
      {"start past the end", "a\nb", 5, 3, {}, 2, {}},
      {"UTF-8 BOM stays as U+FEFF", "\xEF\xBB\xBFhead\nx", 0, 1, {"\xEF\xBB\xBFhead"}, 2, {}},
      {"invalid byte: replacement and lossy row", "ok\nb\xFFz\nok\nbad\xC3", 1, 3, {"b" + R + "z", "ok", "bad" + R}, 4,
       {0, 2}},
      {"UTF-16LE", "\xFF\xFE" + utf16le("one\r\ntwo\nthree"), 0, 5, {"one", "two", "three"}, 3, {}},
      {"UTF-16BE last char 4E00 without a break", std::string("\xFE\xFF", 2) + utf16be("a\n") + std::string("\x4E\x00", 2),
       0, 5, {"a", "\xE4\xB8\x80"}, 2, {}},
      {"CR-only document", "x\ry\rz", 0, 5, {"x", "y", "z"}, 3, {}},
  };
  TempDir dir;
  Fixture f;
  int n = 0;
  for (const auto& c : cases) {
    rpc::Id id = f.open_indexed(dir.write("doc" + std::to_string(n++), c.bytes));
    Json page = f.lines(id, c.start, c.count);
    EXPECT_EQ(page["start"], c.start) << c.name;
    EXPECT_EQ(page["lines"], Json(c.lines)) << c.name;
    EXPECT_EQ(page["totalLines"], c.total) << c.name;
    EXPECT_EQ(page["indexed"], true) << c.name;
    EXPECT_EQ(page["truncated"], false) << c.name;
    EXPECT_EQ(page["lossy"], Json(c.lossy)) << c.name;
  }
}

TEST(BigLines, AnyPageOfAManyCheckpointDocument) {
  TempDir dir;
  Fixture f;
  std::string text;
  std::vector<std::string> expect;
  for (int i = 0; i < 40000; ++i) {
    std::string l = "row " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '.');
    expect.push_back(l);
    // Every fifth row ends in CRLF, so a page that kept the CR would differ from the expected
    // text.
    text += l + (i % 5 ? "\n" : "\r\n");
  }
  expect.push_back("");
  rpc::Id id = f.open_indexed(dir.write("x", text));
  for (std::uint64_t start : {0, 1, 1023, 1024, 1025, 2047, 2048, 30000, 39990, 40000}) {
    Json page = f.lines(id, start, 256);
    std::uint64_t n = std::min<std::uint64_t>(256, expect.size() - start);
    ASSERT_EQ(page["lines"].size(), n) << start;
    for (std::uint64_t i = 0; i < n; ++i) ASSERT_EQ(page["lines"][i], expect[start + i]) << start + i;
  }
  // A request for more is cut to 5000 lines.
  EXPECT_EQ(f.lines(id, 0, 100000)["lines"].size(), 5000u);
}

TEST(BigLines, PagesStopAtSixteenMebibytes) {
  TempDir dir;
  Fixture f;
  const std::size_t five = 5 * 1024 * 1024;
  std::string text;
  for (char c : {'a', 'b', 'c', 'd', 'e'}) text += std::string(five, c) + "\n";
  rpc::Id id = f.open_indexed(dir.write("long", text));
  Json page = f.lines(id, 0, 5);
  EXPECT_EQ(page["truncated"], true);
  ASSERT_EQ(page["lines"].size(), 4u);
  std::size_t total = 0;
  for (const auto& l : page["lines"]) total += l.get<std::string>().size();
  EXPECT_EQ(total + 3, PAGE_BYTE_LIMIT);  // three breaks and the bytes, cut at exactly 16 MiB
  // The three whole lines and their breaks use 3 * 5242881 = 15728643 of the 16777216 bytes, which
  // leaves 1048573 for the fourth line.
  EXPECT_EQ(page["lines"][3].get<std::string>(), std::string(PAGE_BYTE_LIMIT - 3 * (five + 1), 'd'));

  // A single line above the limit is the only line, cut.
  rpc::Id one = f.open_indexed(dir.write("one", std::string(PAGE_BYTE_LIMIT + 10, 'z')));
  page = f.lines(one, 0, 5);
  EXPECT_EQ(page["truncated"], true);
  ASSERT_EQ(page["lines"].size(), 1u);
  EXPECT_EQ(page["lines"][0].get<std::string>().size(), PAGE_BYTE_LIMIT);
}

TEST(BigLines, WhileIndexingTheLastKnownLineIsWithheld) {
  TempDir dir;
  Fixture f;
  std::string text;
  int i = 0;
  while (text.size() < 3 * INDEX_CHUNK_BYTES) text += "entry " + std::to_string(i++) + "\n";
  auto p = dir.write("big", text);
  IndexGate gate;
  // Opened directly with the gate's hooks, because the run has to stay held after the first chunk
  // while pages are read.
  auto doc = open_big_doc(f.state.take_big_doc_id(), p.string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(doc);
  rpc::Id id = f.register_doc(*doc);
  // Gives up the test's own reference; from here the document is reached through its id in the
  // fixture.
  doc = make_error("moved");
  ASSERT_TRUE(gate.wait_held());
  // The held chunk stops the merge after the first one, whose lines may arrive in parts: wait
  // for all of them.
  const std::uint64_t breaks = std::count(text.begin(), text.begin() + INDEX_CHUNK_BYTES, '\n');
  // Polls for up to about ten seconds, so a merge that never arrives fails at the assertion below
  // instead of hanging the test.
  for (int i = 0; i < 10000 && f.doc(id)->line_index->summary().newlines < breaks; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(f.doc(id)->line_index->summary().newlines, breaks);
  // Of the ten lines asked for, two come back. The line after the last counted break has a known
  // start and is in the total, but its end has not been found, so serving it could show a cut
  // line.
  Json page = f.lines(id, breaks - 2, 10);
  EXPECT_EQ(page["indexed"], false);
  EXPECT_EQ(page["totalLines"], breaks + 1);
  EXPECT_EQ(page["lines"], Json::array({"entry " + std::to_string(breaks - 2), "entry " + std::to_string(breaks - 1)}));
  EXPECT_TRUE(f.lines(id, breaks, 10)["lines"].empty());
  gate.open();
  f.wait_indexed(id);
  // The same line is served once the whole file has been indexed.
  EXPECT_EQ(f.lines(id, breaks, 1)["lines"], Json::array({"entry " + std::to_string(breaks)}));
}

// The first lines are counted as the document opens, before the indexer has read anything:
// the first page is there while every chunk is held, and it is the page the full index gives.
TEST(BigLines, FirstPageIsServedBeforeTheIndexerReadsAChunk) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t early_lines;  // lines the first page has while every chunk is held
  };
  std::string short_lines, long_lines, utf16;
  for (int i = 0; short_lines.size() < INDEX_CHUNK_BYTES + 100; ++i) short_lines += "entry " + std::to_string(i) + "\r\n";
  // With its break a line takes 2001 bytes, so 131 lines end at byte 262131, inside the first
  // 262144, and the next one is cut.
  for (int i = 0; long_lines.size() < 600 * 1024; ++i) long_lines += std::string(2000, 'a' + i % 26) + "\n";
  utf16 = "\xFF\xFE";
  for (int i = 0; utf16.size() < 300 * 1024; ++i) utf16 += utf16le("u" + std::to_string(i) + "\n");
  const std::vector<Case> cases = {
      // The page of 256 lines; lines past the first checkpoint wait for the indexer.
      {"short CRLF lines", short_lines, 256},
      // 256 KiB are counted: 131 whole lines, the one cut there is withheld.
      {"long lines", long_lines, 131},
      {"UTF-16LE", utf16, 256},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Fixture f;
    auto p = dir.write("doc", c.bytes);
    IndexGate gate;
    // Here the gate holds every chunk, the first included, so the lines in the early page cannot
    // come from the workers.
    auto doc = open_big_doc(f.state.take_big_doc_id(), p.string(), &f.events, gate.hooks());
    ASSERT_TRUE(doc) << c.name;
    rpc::Id id = f.register_doc(*doc);
    doc = make_error("moved");
    ASSERT_TRUE(gate.wait_held()) << c.name;
    Json early = f.lines(id, 0, 256);
    EXPECT_EQ(early["indexed"], false) << c.name;
    EXPECT_EQ(early["lines"].size(), c.early_lines) << c.name;
    // Only a lower bound, since more breaks may have been counted than the page of 256 lines
    // shows.
    EXPECT_GE(early["totalLines"].get<std::uint64_t>(), c.early_lines + 1) << c.name;
    EXPECT_TRUE(f.lines(id, 1023, 2)["lines"].empty()) << c.name;  // past the counted lines
    gate.open();
    f.wait_indexed(id);
    Json full = f.lines(id, 0, 256);
    ASSERT_EQ(full["lines"].size(), 256u) << c.name;
    // Lines shown early must not change when the index is complete, though the page may grow, as
    // from 131 to 256 long lines.
    for (std::size_t i = 0; i < early["lines"].size(); ++i) EXPECT_EQ(early["lines"][i], full["lines"][i]) << c.name << i;
    const auto breaks = static_cast<std::uint64_t>(std::count(c.bytes.begin(), c.bytes.end(), '\n'));
    EXPECT_EQ(full["totalLines"], breaks + 1) << c.name;
    // The lines around the first checkpoint, as the counts of the run place it.
    Json around = f.lines(id, 1022, 3);
    if (breaks >= 1025) {
      ASSERT_EQ(around["lines"].size(), 3u) << c.name;
      EXPECT_EQ(around["lines"][1], f.lines(id, 1023, 1)["lines"][0]) << c.name;
    }
  }
}

}  // namespace
}  // namespace ombrix::bigfile
