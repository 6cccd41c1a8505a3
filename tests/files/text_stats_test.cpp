// Line endings, binary sniffing and the head/rest cut.
#include "files/text_stats.h"

#include <gtest/gtest.h>

namespace ombrix::files {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(EolStatistics, CountsTheFirstBreaksOfEachKind) {
  struct Case {
    std::string text;
    std::string eol;
    bool mixed;
  };
  std::vector<Case> cases = {
      {"", "CRLF", false},
      {"no breaks at all", "CRLF", false},
      {"a\nb\n", "LF", false},
      {"a\r\nb\r\n", "CRLF", false},
      {"a\rb\r", "CR", false},
      {"a\rb\rc\n", "CR", true},  // two lone CR and one LF
      {"a\r\nb\n", "CRLF", true},  // a tie goes to CRLF
      {"a\r\nb\nc\n", "LF", true},
      {"\r", "CR", false},
      {"\r\r\n", "CRLF", true},
      // Only the first 2,001 breaks count: 1,500 CRLF then 600 LF (of which 501 count).
      {repeat("x\r\n", 1500) + repeat("y\n", 600), "CRLF", true},
      // The 2,002nd break and later are never looked at.
      {repeat("x\n", 2001) + "\r\n\r", "LF", false},
  };
  for (const auto& c : cases) {
    EolStats s = eol_statistics(c.text);
    EXPECT_EQ(s.eol, c.eol) << ::testing::PrintToString(c.text.substr(0, 20));
    EXPECT_EQ(s.mixed, c.mixed) << ::testing::PrintToString(c.text.substr(0, 20));
  }
}

TEST(EolStatistics, PiecesCountLikeTheWholeText) {
  std::vector<std::string> texts = {"a\r\nb\rc\n", "\r\r\n\n\r", "x\r", "\r\n", "no breaks"};
  for (const auto& text : texts) {
    EolStats whole = eol_statistics(text);
    // Every way of cutting the text in two, and in single bytes.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      EolCounter c;
      c.feed(std::string_view(text).substr(0, cut));
      c.feed("");
      c.feed(std::string_view(text).substr(cut));
      EXPECT_EQ(c.result().eol, whole.eol) << ::testing::PrintToString(text) << " " << cut;
      EXPECT_EQ(c.result().mixed, whole.mixed) << ::testing::PrintToString(text) << " " << cut;
    }
    EolCounter bytes;
    for (char ch : text) bytes.feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytes.result().eol, whole.eol);
    EXPECT_EQ(bytes.result().mixed, whole.mixed);
  }
}

TEST(LooksBinary, FollowsTheZeroByteAndUtf16Rules) {
  auto binary = [](const std::string& s) { return looks_binary(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  EXPECT_FALSE(binary(""));
  EXPECT_TRUE(binary(std::string("AB\0", 3)));
  EXPECT_FALSE(binary(std::string("a\0b\0c\0d\0e\0f\0g\0h\0", 16)));  // UTF-16LE letters
  EXPECT_FALSE(binary(std::string("\0a\0b\0c\0d\0e\0f\0g\0h", 16)));  // UTF-16BE letters
  EXPECT_TRUE(binary(std::string("abcdefg\0ijklmnop", 16)));
  EXPECT_FALSE(binary(std::string("\xFF\xFE\0\0\0\0\0\0\0\0", 10)));  // a UTF-16 mark
  EXPECT_FALSE(binary(std::string("\xFE\xFF\0\0\0\0\0\0\0\0", 10)));
  EXPECT_FALSE(binary("plain text without zero bytes"));
  // A zero byte after the first 8,192 bytes is not looked at.
  EXPECT_FALSE(binary(std::string(kBinarySample, 'a') + std::string(1, '\0')));
  // 90% of UTF-16 pairs is enough; a little less is binary.
  std::string ninety = repeat(std::string("a\0", 2), 9) + "ab";
  EXPECT_FALSE(binary(ninety));
  std::string eighty = repeat(std::string("a\0", 2), 8) + "abab";
  EXPECT_TRUE(binary(eighty));
}

TEST(SplitPoint, SplitsOnlyTextsOfAtLeastFourHeads) {
  std::string text(400, 'a');
  EXPECT_FALSE(split_point(text, 0));
  EXPECT_FALSE(split_point(text.substr(0, 399), 100));
  ASSERT_TRUE(split_point(text, 100));
  EXPECT_EQ(*split_point(text, 100), 100u);
  // Heads that would overflow four times over never split.
  EXPECT_FALSE(split_point(text, UINT64_MAX));
  EXPECT_FALSE(split_point(text, (UINT64_MAX / 4) + 1));
  EXPECT_FALSE(split_point("", 1));
}

TEST(SplitPoint, CutsAfterTheLastLineFeedOfTheSecondHalfOfTheHead) {
  std::string text(400, 'a');
  text[60] = '\n';  // in the window 50..99
  text[70] = '\n';
  text[99] = '\n';
  EXPECT_EQ(*split_point(text, 100), 100u);
  text[99] = 'a';
  EXPECT_EQ(*split_point(text, 100), 71u);
  text[60] = text[70] = 'a';
  text[49] = '\n';  // before the window: not used
  EXPECT_EQ(*split_point(text, 100), 100u);
}

TEST(SplitPoint, WithoutALineFeedTheCutKeepsCharactersAndCrLfWhole) {
  // A three-byte character at 99..101: the cut at 100 moves back to its first byte.
  std::string text = std::string(99, 'a') + "\xE2\x82\xAC" + std::string(298, 'a');
  EXPECT_EQ(*split_point(text, 100), 99u);
  // A cut between CR and LF moves back before the CR... and then the LF search still finds
  // nothing because the LF is past the window.
  std::string crlf = std::string(99, 'a') + "\r\n" + std::string(299, 'a');
  EXPECT_EQ(*split_point(crlf, 100), 99u);
  // A text of continuation bytes only walks back to the start: an empty head.
  std::string odd(400, '\x80');
  EXPECT_EQ(*split_point(odd, 100), 0u);
  // The smallest head.
  EXPECT_EQ(*split_point("\nabc", 1), 1u);
  EXPECT_EQ(*split_point("abcd", 1), 1u);
}

}  // namespace
}  // namespace ombrix::files
