// The structure scanner on small texts, each read twice: in place from memory, and through
// positional reads with 64-byte windows, so that tokens also straddle a window's edge.
#include "json/tree/structure_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace ombrix::json::tree {
namespace {

enum class Mode { InMemory, SmallWindows };

class ScannerTest : public ::testing::TestWithParam<Mode> {
 protected:
  ScanText& text(std::string bytes) {
    bytes_ = std::move(bytes);
    if (GetParam() == Mode::InMemory) {
      text_ = std::make_unique<ScanText>(bytes_);
    } else {
      text_ = std::make_unique<ScanText>(
          bytes_.size(),
          [this](std::uint64_t offset, void* dst, std::size_t n) {
            std::size_t got = offset >= bytes_.size() ? 0 : std::min<std::size_t>(n, bytes_.size() - offset);
            std::memcpy(dst, bytes_.data() + offset, got);
            return got;
          },
          64);
    }
    return *text_;
  }

  std::string bytes_;
  std::unique_ptr<ScanText> text_;
};

// A skip's answer, or the error as "message @offset", for compact tables.
std::string shown(const Scanned<SkippedValue>& r) {
  if (!r) return r.error().message + " @" + std::to_string(r.error().offset);
  return "end " + std::to_string(r.value().end) +
         (r.value().count ? " count " + std::to_string(*r.value().count) : std::string());
}
template <class T>
std::string error_of(const Scanned<T>& r) {
  return r ? std::string("ok") : r.error().message + " @" + std::to_string(r.error().offset);
}

// Padding that pushes the interesting bytes across the first 64-byte window edge.
const std::string kPad(40, ' ');

TEST_P(ScannerTest, SkipsBlanksAndBothKindsOfComments) {
  struct Case {
    std::string text;
    std::string want;  // the offset reached, or the error
  } cases[] = {
      {"   x", "3"},
      {" \t\r\n 1", "5"},
      {"// line\n  7", "10"},
      {"// to the end", "13"},
      {"// a\r1\r2", "8"},  // a CR does not end a line comment
      {"/* a */ /*b*/x", "13"},
      {"/**/ 1", "5"},
      {"/*/ */z", "6"},
      {"/* never closed", "unterminated comment @0"},
      {"  /*", "unterminated comment @2"},
      {"  /*x", "unterminated comment @2"},
      {"/ x", "0"},  // a slash that starts no comment ends the skip
      {kPad + "/* across the window edge */ 5", std::to_string(kPad.size() + 29)},
      {kPad + "// across the edge of the window\n5", std::to_string(kPad.size() + 33)},
  };
  for (const auto& c : cases) {
    auto r = skip_json_blanks(text(c.text), 0);
    EXPECT_EQ(r ? std::to_string(r.value()) : error_of(r), c.want) << c.text;
  }
}

TEST_P(ScannerTest, FindsTheEndOfAStringWithoutDecodingIt) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {R"("abc" x)", "5"},
      {R"("a\"b")", "6"},
      {R"("a\\")", "5"},
      {R"("\u12")", "6"},  // escapes are not checked
      {"\"open", "unterminated string @0"},
      {"\"ends in an escape\\\"", "unterminated string @0"},
      {"\"" + std::string(100, 'a') + "\\\"" + std::string(30, ',') + "\"", "134"},
  };
  for (const auto& c : cases) {
    auto r = find_string_end(text(c.text), 0);
    EXPECT_EQ(r ? std::to_string(r.value()) : error_of(r), c.want) << c.text;
  }
}

TEST_P(ScannerTest, SkipsValuesAndCountsDirectChildren) {
  struct Case {
    std::string text;
    std::uint64_t at;
    std::string want;
  } cases[] = {
      {"123 ", 0, "end 3"},
      {"-1.5e3,", 0, "end 6"},
      {"truex]", 0, "end 5"},  // spelling is not checked
      {"nul/", 0, "end 3"},
      {R"("s" )", 0, "end 3"},
      {"[]", 0, "end 2 count 0"},
      {"{}", 0, "end 2 count 0"},
      {"[1, [2, 3], {\"a\": [4]}]", 0, "end 23 count 3"},
      {R"({"a": 1, "b": {"c": 2}})", 0, "end 23 count 2"},
      // Brackets and commas inside strings and comments do not count.
      {"[\"],[\", /* ], */ 1 // ,]\n, 2]", 0, "end 29 count 3"},
      // Trailing and doubled commas leave empty segments, which are not counted.
      {"[1, 2,]", 0, "end 7 count 2"},
      {"[1,, 2]", 0, "end 7 count 2"},
      {"[,]", 0, "end 3 count 0"},
      {"{\"a\" : , }", 0, "end 10 count 1"},
      // Kinds are not matched; a stray slash is content.
      {"[1, 2}", 0, "end 6 count 2"},
      {"[/ , /]", 0, "end 7 count 2"},
      {"[[[[[[[[[[]]]]]]]]]]", 0, "end 20 count 1"},
      {"", 0, "unexpected end of file @0"},
      {"[1]", 5, "unexpected end of file @5"},
      {"}", 0, "expected a value @0"},
      {":", 0, "expected a value @0"},
      {"[1, 2", 0, "unterminated object or array @0"},
      {"[1, \"2]", 0, "unterminated string @4"},
      {"[1, /* 2]", 0, "unterminated comment @4"},
      {kPad + "[{\"key\": \"" + std::string(60, '[') + "\"}, 2, 3]", kPad.size(),
       "end " + std::to_string(kPad.size() + 79) + " count 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(skip_json_value(text(c.text), c.at)), c.want) << c.text;
}

TEST_P(ScannerTest, PreviewsCutScalarsAt160BytesAndRepairUtf8) {
  const std::string long_string = "\"" + std::string(198, 'x') + "\"";  // 200 bytes
  EXPECT_EQ(node_preview(text(long_string), 0, 200, std::nullopt), long_string.substr(0, 160) + "\xE2\x80\xA6");
  const std::string exact = "\"" + std::string(158, 'y') + "\"";  // 160 bytes: no ellipsis
  EXPECT_EQ(node_preview(text(exact), 0, 160, std::nullopt), exact);
  // "é" is two bytes and the cut falls between them.
  const std::string cut = "\"" + std::string(158, 'z') + "\xC3\xA9\"";
  EXPECT_EQ(node_preview(text(cut), 0, cut.size(), std::nullopt),
            "\"" + std::string(158, 'z') + "\xEF\xBF\xBD\xE2\x80\xA6");
  EXPECT_EQ(node_preview(text("\"a\xFF\""), 0, 4, std::nullopt), "\"a\xEF\xBF\xBD\"");
  // The cut counts the file's bytes, not the preview's: 160 invalid bytes show as 160
  // replacement characters (480 bytes) and the ellipsis.
  std::string shown_as;
  for (int i = 0; i < 160; ++i) shown_as += "\xEF\xBF\xBD";
  EXPECT_EQ(node_preview(text(std::string(200, '\xFF')), 0, 200, std::nullopt), shown_as + "\xE2\x80\xA6");
  EXPECT_EQ(node_preview(text("[1]"), 0, 3, 1), "[\xE2\x80\xA6]");
  EXPECT_EQ(node_preview(text("[ ]"), 0, 3, 0), "[]");
  EXPECT_EQ(node_preview(text("{}"), 0, 2, 0), "{}");
  EXPECT_EQ(node_preview(text("{\"a\":1}"), 0, 7, 1), "{\xE2\x80\xA6}");
  EXPECT_EQ(node_preview(text("[]"), 0, std::nullopt, std::nullopt), "[\xE2\x80\xA6]");
  EXPECT_EQ(node_preview(text("  -12"), 2, std::nullopt, std::nullopt), "-12");  // to the text's end
}

std::vector<std::uint64_t> indexes(const JsonChildrenPage& page) {
  std::vector<std::uint64_t> out;
  for (const auto& n : page.nodes) out.push_back(n.index);
  return out;
}

TEST_P(ScannerTest, PagesThroughAContainerAndResumesWhereItStopped) {
  ScanText& t = text("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]");
  auto first = list_json_children(t, 0, std::nullopt, 0, 4);
  ASSERT_TRUE(first) << error_of(first);
  EXPECT_EQ(indexes(first.value()), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  ASSERT_TRUE(first.value().next);
  EXPECT_EQ(*first.value().next, 13u);  // the first byte of the fifth number
  auto second = list_json_children(t, 0, first.value().next, 4, 4);
  ASSERT_TRUE(second);
  EXPECT_EQ(indexes(second.value()), (std::vector<std::uint64_t>{4, 5, 6, 7}));
  EXPECT_EQ(second.value().nodes[0].preview, "4");
  EXPECT_EQ(second.value().nodes[0].start, 13u);
  auto third = list_json_children(t, 0, second.value().next, 8, 4);
  ASSERT_TRUE(third);
  EXPECT_EQ(indexes(third.value()), (std::vector<std::uint64_t>{8, 9}));
  EXPECT_FALSE(third.value().next);

  // A container that closes right after the last node that fits answers no next page.
  auto exact = list_json_children(text("[1, 2]"), 0, std::nullopt, 0, 2);
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact.value().next);
  auto trailing = list_json_children(text("[1, 2, ]"), 0, std::nullopt, 0, 2);
  ASSERT_TRUE(trailing);
  EXPECT_FALSE(trailing.value().next);
}

TEST_P(ScannerTest, ListsMembersWithDecodedKeysAndNodeRecords) {
  const std::string src =
      R"({"\u0041b": [], "bad\q": {"x": [1, 2]}, "": "v", "n": null, "t": true, "f": -2 /* c */})";
  auto page = list_json_children(text(src), 0, std::nullopt, 0, 100);
  ASSERT_TRUE(page) << error_of(page);
  const auto& n = page.value().nodes;
  ASSERT_EQ(n.size(), 6u);
  EXPECT_EQ(n[0], (JsonTreeNode{"Ab", 0, JsonKind::Array, "[]", 12, 14, 0}));
  // A key that is not a valid JSON string is shown as written.
  EXPECT_EQ(n[1].key, "bad\\q");
  EXPECT_EQ(n[1].kind, JsonKind::Object);
  EXPECT_EQ(n[1].preview, "{\xE2\x80\xA6}");
  EXPECT_EQ(n[1].count, 1u);
  EXPECT_EQ(n[2].key, "");
  EXPECT_EQ(n[2].preview, "\"v\"");
  EXPECT_EQ(n[2].count, std::nullopt);
  EXPECT_EQ(n[3].kind, JsonKind::Null);
  EXPECT_EQ(n[4].kind, JsonKind::Boolean);
  EXPECT_EQ(n[5].kind, JsonKind::Number);
  EXPECT_EQ(n[5].index, 5u);
  EXPECT_EQ(src.substr(n[5].start, *n[5].end - n[5].start), "-2");
  // A surrogate pair, and invalid bytes in a key.
  auto pair = list_json_children(text("{\"\\ud83d\\ude00\": 1, \"\xFF\": 2}"), 0, std::nullopt, 0, 10);
  ASSERT_TRUE(pair) << error_of(pair);
  EXPECT_EQ(pair.value().nodes[0].key, "\xF0\x9F\x98\x80");
  EXPECT_EQ(pair.value().nodes[1].key, "\xEF\xBF\xBD");
}

TEST_P(ScannerTest, ListingIsStrictAboutTheContainerItLists) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"[]", "ok"},
      {"{ }", "ok"},
      {"[1, 2,]", "ok"},
      {"{\"a\": 1,}", "ok"},
      {"[1,, 2]", "expected a value @3"},
      {"{\"a\": 1,, \"b\": 2}", "expected a key (a string) @8"},
      {"[, 1]", "expected a value @1"},
      {"{a: 1}", "expected a key (a string) @1"},
      {"{\"a\" 1}", "expected `:` after the key @5"},
      {"{\"a\"", "expected `:` after the key @4"},
      {"[1 2]", "expected `,` or `]` @3"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` @8"},
      {"[1", "expected `,` or `]` @2"},
      // A closing bracket of the other kind never ends the listing.
      {"[1}", "expected `,` or `]` @2"},
      {"[}", "expected a value @1"},
      {"{]", "expected a key (a string) @1"},
      {"[1, ", "unexpected end of file @4"},  // the comma promised another element
      {"[ ", "unterminated object or array @0"},
      {"[1 ", "expected `,` or `]` @3"},
      {"[1, [2, 3", "unterminated object or array @4"},
      {"[\"a", "unterminated string @1"},
      {"\"str\"", "not an object or array @0"},
      {"", "not an object or array @0"},
  };
  for (const auto& c : cases) {
    auto r = list_json_children(text(c.text), 0, std::nullopt, 0, 100);
    EXPECT_EQ(error_of(r), c.want) << c.text;
  }
  // A page that fails halfway answers only the error, while earlier pages stay good.
  ScanText& t = text("[1, 2, 3, 4 5]");
  auto early = list_json_children(t, 0, std::nullopt, 0, 2);
  ASSERT_TRUE(early);
  EXPECT_EQ(error_of(list_json_children(t, 0, early.value().next, 2, 2)), "expected `,` or `]` @12");
  EXPECT_EQ(error_of(list_json_children(t, 40, std::nullopt, 0, 2)), "not an object or array @40");
  // A page that stops before a doubled comma leaves it to the next page, which fails on it
  // as one page of everything does.
  ScanText& doubled = text("[1,, 2]");
  auto one = list_json_children(doubled, 0, std::nullopt, 0, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(*one.value().next, 3u);
  EXPECT_EQ(error_of(list_json_children(doubled, 0, one.value().next, 1, 1)), "expected a value @3");
}

TEST_P(ScannerTest, TheRootIsDescribedWithoutScanningAContainer) {
  struct Case {
    std::string text;
    std::string want;  // "kind preview start end" or the error
  } cases[] = {
      {"", "the file is empty @0"},
      {"  \n\t", "the file is empty @4"},
      {"\xEF\xBB\xBF // only a comment\n/* and another */", "the file is empty @39"},
      {"\xEF\xBB\xBF[1]", "array [\xE2\x80\xA6] 3 -"},
      {"[]", "array [\xE2\x80\xA6] 0 -"},
      // The container is not scanned, so even a broken one answers.
      {" {\"a\": ", "object {\xE2\x80\xA6} 1 -"},
      {"  42  ", "number 42 2 4"},
      {"\"text\"", "string \"text\" 0 6"},
      {"null", "null null 0 4"},
      {"\"open", "unterminated string @0"},
      {"/* open", "unterminated comment @0"},
      {"\xEF\xBB", "expected a value @0"},
  };
  for (const auto& c : cases) {
    auto r = json_root_node(text(c.text));
    std::string got = r ? std::string(kind_name(r.value().kind)) + " " + r.value().preview + " " +
                              std::to_string(r.value().start) + " " +
                              (r.value().end ? std::to_string(*r.value().end) : "-")
                        : error_of(r);
    EXPECT_EQ(got, c.want) << c.text;
    if (r) {
      EXPECT_FALSE(r.value().key);
      EXPECT_EQ(r.value().index, 0u);
      EXPECT_FALSE(r.value().count);
    }
  }
}

TEST_P(ScannerTest, ChildrenAndCountsAgreeOnWellFormedText) {
  const std::string src = R"([{"a": [1, {"b": "]"}]}, "x,y", [], {}, 3, /* c */ "z",])";
  ScanText& t = text(src);
  auto count = skip_json_value(t, 0);
  auto page = list_json_children(t, 0, std::nullopt, 0, 5000);
  ASSERT_TRUE(count);
  ASSERT_TRUE(page) << error_of(page);
  EXPECT_EQ(count.value().count, page.value().nodes.size());
  EXPECT_EQ(page.value().nodes.size(), 6u);
  for (const auto& n : page.value().nodes) {
    auto child = skip_json_value(t, n.start);
    ASSERT_TRUE(child);
    EXPECT_EQ(child.value().end, n.end);
    EXPECT_EQ(child.value().count, n.count);
  }
}

TEST(ScanText, AShortReadIsAChangedFileNotAnEndOfText) {
  std::string bytes = "[" + std::string(300, ' ') + "1]";
  ScanText t(
      bytes.size(),
      [&](std::uint64_t offset, void* dst, std::size_t n) {
        std::size_t have = bytes.size() - 100;  // the file lost its last 100 bytes
        std::size_t got = offset >= have ? 0 : std::min<std::size_t>(n, have - offset);
        std::memcpy(dst, bytes.data() + offset, got);
        return got;
      },
      64);
  EXPECT_THROW((void)skip_json_value(t, 0), TextChanged);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScannerTest, ::testing::Values(Mode::InMemory, Mode::SmallWindows),
                         [](const auto& info) { return info.param == Mode::InMemory ? "InMemory" : "SmallWindows"; });

}  // namespace
}  // namespace ombrix::json::tree
