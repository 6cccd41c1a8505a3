// Replacement templates and case preservation as the tables of cases a user meets.
#include <gtest/gtest.h>

#include "query/preserve_case.h"
#include "query/regex.h"
#include "query/replace_template.h"

namespace ombrix::query {
namespace {

// Replaces every match of `pattern` in `subject` through the template, the way Replace All does.
std::string replace_all(const std::string& pattern, const std::string& subject, const std::string& replacement) {
  auto regex = Regex::compile(pattern, {});
  EXPECT_TRUE(regex) << regex.message();
  const Regex& re = **regex;
  // Parsing needs the group count and the named-group flag because they decide what a dollar sign
  // means: with two groups `$10` is group 1 followed by "0", and `$<` is plain text when no group
  // has a name.
  ReplacementTemplate tmpl = parse_replacement_template(replacement, re.group_count(), re.has_named_groups());
  MatchScratch scratch(re);
  MatchIterator it(re, scratch, reinterpret_cast<const std::uint8_t*>(subject.data()), subject.size());
  std::string out;
  std::size_t copied = 0;
  for (;;) {
    auto next = it.next();
    EXPECT_TRUE(next);
    if (!*next) break;
    std::vector<Span> groups;
    // Index 0 is the whole match, so `group_count()` is one more than the number of parentheses in
    // the pattern. `$&` is read through the same list as group 0.
    for (std::uint32_t g = 0; g < re.group_count(); ++g) groups.push_back(scratch.group(g));
    // `copied` is the end of the previous match, so this appends just the untouched bytes between
    // two matches.
    out.append(subject, copied, (*next)->start - copied);
    expand_replacement_into(out, tmpl, MatchContext{subject, groups}, re.names());
    copied = (*next)->end;
  }
  // Adds the tail after the last match; without a match `copied` is still 0 and the subject comes
  // out whole.
  out.append(subject, copied);
  return out;
}

TEST(ReplacementTemplate, ReferencesAndLiteralDollars) {
  struct Case {
    std::string pattern, subject, replacement, expected;
  } cases[] = {
      {"b", "abc", "$$1", "a$1c"},
      {"b", "abc", "a$", "aa$c"},
      {"b", "abc", "$x", "a$xc"},
      {"(\\w)(\\w)", "ab", "$2-$1", "b-a"},
      {"(\\w)(\\w)", "ab", "$01", "a"},
      {"(\\w)(\\w)", "ab", "[$3|$0|$05]", "[$3|$0|$05]"},
      {"(\\w)(\\w)", "ab", "$10", "a0"},
      {"(\\w)", "ab", "$&$&", "aabb"},
      {"b", "abc", "<$<name>>", "a<$<name>>c"},  // no named group: literal
      {"(?<w>b)", "abc", "<$<w>>", "a<b>c"},
      {"(?<w>b)", "abc", "<$<>$<other>>", "a<>c"},
      {"(?<w>b)", "abc", "$<w", "a$<wc"},
      {"(x)|(b)", "abc", "[$1|$2]", "a[|b]c"},  // a group that took no part inserts nothing
      {"b", "abc", "$`$'", "aacc"},
      {"a", "abc", "[$`]", "[]bc"},
      {"b", "abc", "", "ac"},
  };
  // Two digits are tried before one: `$01` is group 1, `$10` falls back to `$1` and a "0", and
  // `$05` names no group, so it stays as typed. For "$`$'" on "abc" the match "b" becomes "a" plus
  // "c", which gives "aacc".
  for (const auto& c : cases) EXPECT_EQ(replace_all(c.pattern, c.subject, c.replacement), c.expected) << c.replacement;
}

TEST(ReplacementTemplate, ParsesIntoPieces) {
  using K = TemplatePiece::Kind;
  EXPECT_TRUE(parse_replacement_template("", 1, false).empty());
  // `$$` yields a single dollar that joins the text beside it, so "y$$" ends as one literal piece
  // and the count is four, not five.
  auto t = parse_replacement_template("x$1$&y$$", 2, false);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], (TemplatePiece{K::Literal, "x", 0}));
  EXPECT_EQ(t[1], (TemplatePiece{K::Group, "", 1}));
  EXPECT_EQ(t[2], (TemplatePiece{K::Group, "", 0}));
  EXPECT_EQ(t[3], (TemplatePiece{K::Literal, "y$", 0}));
}

TEST(ReplacementTemplate, BeforeAndAfterStayInsideTheGivenWindow) {
  std::string subject = "one\ntwo three\nfour";
  auto tmpl = parse_replacement_template("[$`|$']", 1, false);
  // "one" and its newline fill bytes 0 to 3 and "two " bytes 4 to 7, so "three" is 8 to 13. A
  // window of 4 to 13 ends with the match, which leaves `$'` empty.
  std::vector<Span> groups{Span{8, 13}};  // "three"
  EXPECT_EQ(expand_replacement(tmpl, MatchContext{subject, groups, 4, 13}, {}), "[two |]");
  EXPECT_EQ(expand_replacement(tmpl, MatchContext{subject, groups}, {}), "[one\ntwo |\nfour]");
}

TEST(PreserveCase, FollowsTheLettersOfTheMatch) {
  struct Case {
    std::string matched, replacement, expected;
  } cases[] = {
      {"HELLO", "wOrld", "WORLD"}, {"hello", "wOrld", "world"}, {"Hello", "wOrld", "WOrld"},
      {"hELLO", "wOrld", "wOrld"}, {"A", "wOrld", "WOrld"},     {"AB", "wOrld", "WORLD"},
      {"123", "wOrld", "wOrld"},   {"x1", "wOrld", "world"},    {"ABC", "straße", "STRASSE"},
      {"Hello", "1abc", "1abc"},   {"Hello", "", ""},           {"ÉCOLE", "école", "ÉCOLE"},
      {"Éa", "ßx", "SSx"},         {"日本", "abc", "ABC"},      {"日", "ABC", "abc"},
  };
  // All capitals give capitals, all small letters give small ones, and a capital first letter
  // changes just the first character, as does a lone "A". Digits alone leave the replacement as it
  // is. Upper-casing may lengthen the text: "ß" turns into "SS". Characters without case follow
  // their number here: two give capitals, one gives small letters.
  for (const auto& c : cases) EXPECT_EQ(preserve_case(c.matched, c.replacement), c.expected) << c.matched;
}

TEST(Regex, EmptyMatchesFollowTheIterationRule) {
  auto re = Regex::compile("x*", {});
  ASSERT_TRUE(re);
  MatchScratch scratch(**re);
  std::string s = "axxb";
  MatchIterator it(**re, scratch, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  std::vector<std::pair<std::size_t, std::size_t>> got;
  while (auto m = *it.next()) got.emplace_back(m->start, m->end);
  // Empty at 0, "xx" at 1..3, the empty match at 3 right after it is skipped, empty at 4.
  EXPECT_EQ(got, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 3}, {4, 4}}));
}

TEST(Regex, RunawayBacktrackingAnswersAnErrorQuickly) {
  auto re = Regex::compile("(a+)+$", {});
  ASSERT_TRUE(re);
  MatchScratch scratch(**re);
  // Forty letters can be split among the repeats of `(a+)+` in about 2^39 ways, and the final "b"
  // makes `$` fail for each, so the search has to end at its limit.
  std::string s(40, 'a');
  s += "b";
  auto started = std::chrono::steady_clock::now();
  auto r = (*re)->find(scratch, reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), 0);
  // Giving up must come back as an error; an answer of no match would claim something the engine
  // never established.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), kBacktrackLimitText);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Regex, CompileErrorsAreTheEnginesText) {
  auto bad = Regex::compile("(", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "missing closing parenthesis at offset 1");
  std::string huge;
  // Every alternative is a different word, so the compiled form keeps growing. The closing "x"
  // fills the place after the last bar, and the failure is about size, 64 MiB, not syntax.
  for (int i = 0; i < 30000; ++i) huge += "word" + std::to_string(i) + "|";
  auto big = Regex::compile(huge + "x", {});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.message(), "Compiled regex exceeds size limit of 67108864 bytes.");
}

}  // namespace
}  // namespace ombrix::query
