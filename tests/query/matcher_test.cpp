// The query matcher's shared rules under both searches' options, and the rules that differ
// where they can be seen without a search: the escaped literal and the error forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bigfile/search/matcher.h"
#include "search/matcher.h"

namespace ombrix::query {
namespace {

SearchQuery regex_query(std::string pattern, bool whole_word = false) {
  return SearchQuery{.pattern = std::move(pattern), .is_regex = true, .case_sensitive = true, .whole_word = whole_word};
}

Result<Matcher> large_document(const SearchQuery& q) {
  return bigfile::build_matcher(q.pattern, q.is_regex, q.case_sensitive, q.whole_word, q.dot_all);
}

TEST(QueryMatcher, LiteralsEscapeOneListAndDifferOnlyInLineBreaks) {
  EXPECT_EQ(escape_literal("\\.+*?()|[]{}^$#&-~ a/b", LiteralLineBreaks::AsTyped),
            "\\\\\\.\\+\\*\\?\\(\\)\\|\\[\\]\\{\\}\\^\\$\\#\\&\\-\\~ a/b");
  EXPECT_EQ(escape_literal("a+b\r\nc\nd\re", LiteralLineBreaks::AsTyped), "a\\+b\r\nc\nd\re");
  EXPECT_EQ(escape_literal("a+b\r\nc\nd\re", LiteralLineBreaks::LfOrCrLf), "a\\+b\\r?\\nc\\r?\\nd\re");
}

// Both searches check the pattern as typed and then wrap it: a fault that the wrapping would
// hide, and a verb that would change what a line break is, are refused by both.
TEST(QueryMatcher, PatternsAreCheckedAsTypedAndWrapped) {
  for (const char* bad : {"a)(b", "(*CRLF)a$", "(*CR)a", "(", "a\\"}) {
    for (bool whole_word : {false, true}) {
      EXPECT_FALSE(large_document(regex_query(bad, whole_word))) << bad;
      EXPECT_FALSE(search::build_search_matcher(regex_query(bad, whole_word))) << bad;
    }
  }
  // Extended mode with a trailing comment, and a quotation left open, still compile.
  for (const char* good : {"(?x) a b # letters", "\\Qa.b", "(?i)abc", "a|b"}) {
    EXPECT_TRUE(large_document(regex_query(good, true))) << good;
    EXPECT_TRUE(search::build_search_matcher(regex_query(good, true))) << good;
  }
  // Deep nesting is over the engine's limit in both.
  const std::string deep = std::string(300, '(') + std::string(300, ')');
  EXPECT_FALSE(large_document(regex_query(deep)));
  EXPECT_FALSE(search::build_search_matcher(regex_query(deep)));
}

TEST(QueryMatcher, ErrorsInEachSearchsForm) {
  // Offsets count in the pattern as typed, whole word or not.
  for (bool whole_word : {false, true}) {
    auto big = large_document(regex_query("(", whole_word));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.message(), "missing closing parenthesis at offset 1");
    auto folder = search::build_search_matcher(regex_query("(", whole_word));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.message(), "regex parse error:\n    (\n     ^\nerror: missing closing parenthesis");
    EXPECT_EQ(single_line_error(folder.message()), "missing closing parenthesis");
  }
}

TEST(QueryMatcher, ProgramSizeLimit) {
  MatcherOptions options;
  options.size_limit = 1000;
  options.errors = ErrorForm::EngineText;
  SearchQuery q = regex_query(std::string(2000, 'a'));
  auto m = build_matcher(q, options);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.message(), "Compiled regex exceeds size limit of 1000 bytes.");
  q.pattern = "a";
  EXPECT_TRUE(build_matcher(q, options));
}

}  // namespace
}  // namespace ombrix::query
