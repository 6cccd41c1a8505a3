// A literal query found by the substring search gives the engine's matches, and groups,
// and the search is used only where it cannot differ from the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/regex.h"

namespace ombrix::query {
namespace {

struct Found {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  bool operator==(const Found&) const = default;
};

Found matches(const Regex& regex, std::string_view subject) {
  MatchScratch scratch(regex);
  MatchIterator it(regex, scratch, reinterpret_cast<const std::uint8_t*>(subject.data()), subject.size());
  Found out;
  for (;;) {
    auto next = it.next();
    EXPECT_TRUE(next.ok());
    if (!next.ok() || !*next) break;
    Span g = scratch.group(0);
    EXPECT_EQ(g.start, (**next).start);
    EXPECT_EQ(g.end, (**next).end);
    EXPECT_FALSE(scratch.group(1).matched());
    out.spans.emplace_back((**next).start, (**next).end);
  }
  return out;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\.+*?()|[]{}^$#&-~").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

TEST(RegexLiteral, TheSubstringSearchAnswersAsTheEngineDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"ERROR", "2024 INFO ok\n2024 ERROR bad\nERRORERROR\n"},
      {"aa", "aaaaa"},
      {"a.b", "axb a.b a.b"},
      {"x", ""},
      {"tail", "this line ends in tail"},
      {"\t=", "k\t=v\r\nk\t= w"},
      // Invalid UTF-8 around an ASCII needle: the engine still matches the ASCII bytes.
      {"id", "\xC3(id)\xFF" "id\xE2\x82"},
  };
  for (const auto& [needle, subject] : cases) {
    RegexOptions engine_options;
    auto engine = Regex::compile(escaped(needle), engine_options);
    RegexOptions literal_options;
    literal_options.literal = needle;
    auto literal = Regex::compile(escaped(needle), literal_options);
    ASSERT_TRUE(engine.ok() && literal.ok());
    EXPECT_FALSE((*engine)->uses_literal_search());
    EXPECT_TRUE((*literal)->uses_literal_search()) << needle;
    EXPECT_EQ(matches(**literal, subject), matches(**engine, subject)) << needle;
  }
}

TEST(RegexLiteral, TheEngineKeepsWhatTheSubstringSearchCannotAnswer) {
  struct Case {
    std::string needle;
    bool caseless;
  };
  // Caseless text and non-ASCII text (where bytes and characters differ) stay with the engine.
  const Case cases[] = {{"Error", true}, {"\xC3\xA9t\xC3\xA9", false}, {"", false}};
  for (const auto& c : cases) {
    RegexOptions options;
    options.caseless = c.caseless;
    options.literal = c.needle;
    auto regex = Regex::compile(escaped(c.needle), options);
    ASSERT_TRUE(regex.ok());
    EXPECT_FALSE((*regex)->uses_literal_search()) << c.needle;
  }
}

}  // namespace
}  // namespace ombrix::query
