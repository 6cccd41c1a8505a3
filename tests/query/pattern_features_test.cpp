// The two line-break rules read from a pattern's text: the large-document one that admits a
// query to the parallel chunk scans, and the folder search's one that decides between line
// and whole-file mode. The first is stricter; neither may admit a pattern that can reach a
// line break.
#include <gtest/gtest.h>

#include <string>

#include "bigfile/search/matcher.h"
#include "query/pattern_features.h"
#include "search/matcher.h"

namespace ombrix::query {
namespace {

struct LineSafeCase {
  std::string pattern;
  bool regex, safe;
};
const LineSafeCase kLineSafe[] = {
    {"foo", false, true},         {"a\nb", false, false},       {"a\rb", false, false},      {"a\tb", false, true},
    {"\\d+-\\w+", true, true},    {"a\\.b", true, true},        {"[a-z]+", true, true},      {"\\s+", true, false},
    {"[^,]*", true, false},       {"(?i)abc", true, false},     {"\\t", true, false},        {"abc\\", true, false},
    {"\\\\", true, true},         {"[[:space:]]", true, false}, {"(*CR)a$", true, false},    {"a\tb", true, false},
    {"[\x09-\x0b]", true, false}, {"\\S\\b\\B", true, true},    {"\\W", true, false},        {"\\x0a", true, false},
};

struct LineFeedCase {
  std::string pattern;
  bool dot_all, may;
};
const LineFeedCase kLineFeed[] = {
    {"foo", false, false},       {"\\w+_MAX\\b", false, false}, {"[A-Z]+", false, false},
    {"a.b", false, false},       {"a.b", true, true},           {"(?s)a.b", false, true},
    {"\\s+", false, true},       {"[^x]", false, true},         {"\\n", false, true},
    {"\\x0a", false, true},      {"\\x{A}", false, true},       {"\\012", false, true},
    {"\\cJ", false, true},       {"\\p{L}", false, true},       {"\\Aabc", false, true},
    {"[\\s]", false, true},      {"[\\t-\\r]", false, true},    {"[\\w.]", false, false},
    {"\\Qa\nb\\E", false, true}, {"\\Qa.b\\E", false, false},   {"x\ny", false, true},
    {"\\t", false, false},       {"(?i)abc", false, false},     {"[[:space:]]", false, true},
};

TEST(PatternFeatures, LineSafetyOfLargeDocumentQueries) {
  for (const auto& c : kLineSafe) EXPECT_EQ(is_line_safe(c.pattern, c.regex), c.safe) << testing::PrintToString(c.pattern);
}

TEST(PatternFeatures, LineFeedsOfFolderSearchPatterns) {
  for (const auto& c : kLineFeed)
    EXPECT_EQ(may_match_line_feed(c.pattern, c.dot_all), c.may) << testing::PrintToString(c.pattern);
}

// Checked against the engine: no match of a pattern that a rule admits holds a line feed,
// which ends the lines of the documents the two tests are asked about here.
TEST(PatternFeatures, AdmittedPatternsNeverMatchALineBreak) {
  const std::string text = "abc\nfoo\r\n1-x\t\n[,] a.b\n\n\x0b\x0c\r x\ny INT_MAX\n";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto spans = [&](const Matcher& m) {
    std::vector<std::string> out;
    MatchScratch scratch(*m.regex);
    MatchIterator it(*m.regex, scratch, bytes, text.size());
    while (auto next = it.next()) {
      if (!*next) break;
      out.push_back(text.substr((*next)->start, (*next)->size()));
    }
    return out;
  };
  for (const auto& c : kLineSafe) {
    if (!c.safe) continue;
    auto m = bigfile::build_matcher(c.pattern, c.regex, true, false, false);
    ASSERT_TRUE(m) << c.pattern;
    for (const auto& s : spans(*m)) EXPECT_EQ(s.find('\n'), std::string::npos) << c.pattern;
  }
  for (const auto& c : kLineFeed) {
    if (c.may) continue;
    SearchQuery q;
    q.pattern = c.pattern;
    q.is_regex = true;
    q.dot_all = c.dot_all;
    auto m = search::build_search_matcher(q);
    ASSERT_TRUE(m) << c.pattern;
    EXPECT_FALSE(m->may_match_line_feed);
    for (const auto& s : spans(*m)) EXPECT_EQ(s.find('\n'), std::string::npos) << c.pattern;
  }
}

TEST(PatternFeatures, InlineFlags) {
  EXPECT_TRUE(sets_inline_flag("(?s)a.b", 's'));
  EXPECT_TRUE(sets_inline_flag("x(?is:a.b)", 's'));
  EXPECT_TRUE(sets_inline_flag("(?x-i) a", 'x'));
  EXPECT_FALSE(sets_inline_flag("(?-s)a", 's'));
  EXPECT_FALSE(sets_inline_flag("\\(?s)", 's'));
  EXPECT_FALSE(sets_inline_flag("(?i)a", 's'));
}

}  // namespace
}  // namespace ombrix::query
