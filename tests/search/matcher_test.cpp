// The folder search's pattern preparation and matcher options as users meet them.
#include <gtest/gtest.h>

#include "search/matcher.h"

namespace ombrix::search {
namespace {

SearchQuery query_of(std::string pattern, bool regex = false) {
  SearchQuery q;
  q.pattern = std::move(pattern);
  q.is_regex = regex;
  q.case_sensitive = true;
  q.max_results = 100;
  return q;
}

// Every match as [start, end) byte offsets.
std::vector<std::pair<std::size_t, std::size_t>> matches(const SearchQuery& q, std::string_view text) {
  auto m = build_search_matcher(q);
  EXPECT_TRUE(m) << m.message();
  if (!m) return {};
  query::MatchScratch scratch(*m->regex);
  query::MatchIterator it(*m->regex, scratch, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::vector<std::pair<std::size_t, std::size_t>> out;
  while (auto next = it.next()) {
    if (!*next) break;
    out.emplace_back((*next)->start, (*next)->end);
  }
  return out;
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(SearchMatcher, LiteralsMatchOnlyThemselves) {
  EXPECT_EQ(matches(query_of("a.b"), "axb a.b"), (Spans{{4, 7}}));
  EXPECT_EQ(matches(query_of("f(x)"), "f(x) fx"), (Spans{{0, 4}}));
  EXPECT_EQ(matches(query_of("#-~&"), "x#-~&"), (Spans{{1, 5}}));
  EXPECT_EQ(prepare_search_pattern(query_of("a+b\r\nc")), "a\\+b\\r?\\nc");
  // A literal over two lines finds both line endings; the same text as a regex only LF.
  EXPECT_EQ(matches(query_of("one\ntwo"), "one\ntwo one\r\ntwo"), (Spans{{0, 7}, {8, 16}}));
  EXPECT_EQ(matches(query_of("one\ntwo", true), "one\ntwo one\r\ntwo"), (Spans{{0, 7}}));
}

TEST(SearchMatcher, CaseFoldingIsUnicodeAndNeverSmart) {
  SearchQuery q = query_of("k");
  q.case_sensitive = false;
  EXPECT_EQ(matches(q, "K k \xE2\x84\xAA").size(), 3u);  // the Kelvin sign folds to k
  q = query_of("É");
  q.case_sensitive = false;
  EXPECT_EQ(matches(q, "é").size(), 1u);
  q = query_of("Foo");  // an upper-case letter in the pattern does not make it sensitive
  q.case_sensitive = false;
  EXPECT_EQ(matches(q, "foo").size(), 1u);
  EXPECT_TRUE(matches(query_of("Foo"), "foo").empty());
}

TEST(SearchMatcher, WholeWordUsesHalfBoundaries) {
  struct Case {
    const char* pattern;
    bool regex;
    const char* text;
    Spans expected;
  } cases[] = {
      {"foo", false, " foo ", {{1, 4}}},
      {"foo", false, "foobar foo1 foo_ _foo", {}},
      {"foo", false, "café foo", {{6, 9}}},
      {"-foo", false, "a-foo -foo", {{6, 10}}},  // the match may not follow a word character
      {"foo|foobar", true, "foobar", {{0, 6}}},
      {"cafe", false, "cafe\xCC\x81", {}},  // a combining mark continues the word
      {"foo", false, "foo", {{0, 3}}},
  };
  for (const auto& c : cases) {
    SearchQuery q = query_of(c.pattern, c.regex);
    q.whole_word = true;
    EXPECT_EQ(matches(q, c.text), c.expected) << c.pattern << " in " << c.text;
  }
}

TEST(SearchMatcher, AnchorsAtEveryLineWithLfOnly) {
  EXPECT_EQ(matches(query_of("^a", true), "a\na\r\na").size(), 3u);
  EXPECT_EQ(matches(query_of("c$", true), "abc\r\nabc\n"), (Spans{{7, 8}}));
  SearchQuery dot = query_of("a.b", true);
  EXPECT_TRUE(matches(dot, "a\nb").empty());
  dot.dot_all = true;
  EXPECT_EQ(matches(dot, "a\nb").size(), 1u);
  EXPECT_EQ(matches(query_of("a.b", true), "a\rb").size(), 1u);  // only LF is a line break
}

TEST(SearchMatcher, PatternErrorsReduceToOneLine) {
  auto m = build_search_matcher(query_of("(", true));
  ASSERT_FALSE(m);
  EXPECT_EQ(single_line_error(m.message()), "missing closing parenthesis");
  // An option verb would change what a line break is; wrapped, it is refused.
  EXPECT_FALSE(build_search_matcher(query_of("(*CRLF)a$", true)));
  // A fault of the raw pattern is reported even where wrapping would hide it.
  EXPECT_FALSE(build_search_matcher(query_of("a)(b", true)));
  // Extended mode with a trailing comment still compiles.
  EXPECT_EQ(matches(query_of("(?x) a b # letters", true), "ab").size(), 1u);
  EXPECT_EQ(matches(query_of("\\Qa.b", true), "a.b").size(), 1u);
  // Deep nesting is over the limit.
  EXPECT_FALSE(build_search_matcher(query_of(std::string(300, '(') + std::string(300, ')'), true)));

  EXPECT_EQ(single_line_error("first line\r\n  second  \n\nthird"), "first line second third");
  EXPECT_EQ(single_line_error("x\nerror: one\nerror: two\n"), "two");
  EXPECT_EQ(single_line_error("error: "), "error:");  // trimmed first, so no "error: " line is left
  EXPECT_EQ(single_line_error(""), "");
}

}  // namespace
}  // namespace ombrix::search
