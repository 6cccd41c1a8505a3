// The cutting of git's formatted records that every log, stash and ref reader relies on.
#include "git/record_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::git {
namespace {

using namespace std::literals;

// N separators give N+1 records, so empty text is one empty record and a lone separator gives two.
TEST(RecordFields, RecordsAreThePiecesBetweenSeparatorsEndsIncluded) {
  struct Case {
    std::string_view text;
    std::vector<std::string> records;
  };
  // The literals stop after \x1e because a hex escape takes in the hex digits that follow: "\x1ea"
  // would be one escape, not a separator and an "a".
  const Case cases[] = {
      {""sv, {""}},
      {"\x1e"sv, {"", ""}},
      {"\x1e" "a\0b\x1e" "c"sv, {"", "a\0b"s, "c"}},
      {"lead\x1e\x1e" "x\n"sv, {"lead", "", "x\n"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for_each_record(c.text, [&](std::string_view r) { got.emplace_back(r); });
    EXPECT_EQ(got, c.records) << c.text;
  }
}

// N fields need N-1 NULs: "a\0b" holds one, so asking for three fields gives nothing, while a
// single field needs none and matches even empty text.
TEST(RecordFields, TheLastOfNFieldsTakesTheRestAndTooFewNulsGiveNone) {
  EXPECT_FALSE(record_fields<3>(""sv));
  EXPECT_FALSE(record_fields<3>("a\0b"sv));
  auto exact = record_fields<3>("a\0b\0c"sv);
  ASSERT_TRUE(exact);
  EXPECT_EQ((*exact)[0], "a");
  EXPECT_EQ((*exact)[1], "b");
  EXPECT_EQ((*exact)[2], "c");
  // A message keeps its NULs; the "-z" NUL after a commit is cut by before_nul.
  auto more = record_fields<2>("sha\0line one\0tail\0"sv);
  ASSERT_TRUE(more);
  EXPECT_EQ((*more)[1], "line one\0tail\0"sv);
  EXPECT_EQ(before_nul((*more)[1]), "line one");
  // One NUL with nothing around it is two empty fields, which is different from no result.
  auto empty = record_fields<2>("\0"sv);
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)[0], "");
  EXPECT_EQ((*empty)[1], "");
  EXPECT_TRUE(record_fields<1>(""sv));
}

TEST(RecordFields, AllFieldsReuseTheVectorAndKeepEmptyOnes) {
  // The old entry shows that the call replaces what the vector held instead of adding to it.
  std::vector<std::string_view> fields{"stale"};
  all_record_fields("a\0\0b\0"sv, fields);
  // Three NULs make four fields; the NUL at the end opens a last, empty one.
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "", "b", ""}));
  all_record_fields(""sv, fields);
  EXPECT_EQ(fields, (std::vector<std::string_view>{""}));
}

TEST(RecordFields, LineEndsAroundARecord) {
  // Only the named end is cut, so the newline after the name stays.
  EXPECT_EQ(without_leading_line_ends("\r\n\nrefs/x\n"sv), "refs/x\n");
  EXPECT_EQ(without_trailing_line_ends("subject\r\n\n"sv), "subject");
  EXPECT_EQ(without_leading_line_ends("\n\r"sv), "");
}

}  // namespace
}  // namespace ombrix::git
