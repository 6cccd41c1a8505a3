// One table of queries run through both searches, each from its command: big_search over a
// large document and search_start over a folder holding the same file. Where the two
// searches follow one rule the table gives one answer; where their rules differ (whole word
// at punctuation, a line break typed into a literal) it gives each its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../bigfile/bigfile_support.h"

namespace ombrix::query {
namespace {

using bigfile::testing::Fixture;
using bigfile::testing::TempDir;

// A match as the byte range it covers in the file.
struct Span {
  std::size_t start = 0, size = 0;
  bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Span& s) { return os << "[" << s.start << "+" << s.size << "]"; }
using Spans = std::vector<Span>;

constexpr std::string_view kOpen = "\xC2\xAB";   // «
constexpr std::string_view kClose = "\xC2\xBB";  // »

// "a «cat» concat" → the text without the marks and the marked ranges.
std::pair<std::string, Spans> unmark(std::string_view marked) {
  std::string text;
  Spans spans;
  for (std::size_t i = 0; i < marked.size();) {
    if (marked.substr(i).starts_with(kOpen)) {
      spans.push_back({text.size(), 0});
      i += kOpen.size();
    } else if (marked.substr(i).starts_with(kClose)) {
      spans.back().size = text.size() - spans.back().start;
      i += kClose.size();
    } else {
      text.push_back(marked[i++]);
    }
  }
  return {text, spans};
}

// Byte offsets of each line's start (lines end at LF).
std::vector<std::size_t> line_starts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

// The bytes that `units` UTF-16 code units take from `from` on.
std::size_t utf16_bytes(const std::string& text, std::size_t from, std::uint64_t units) {
  std::size_t at = from;
  while (units > 0 && at < text.size()) {
    auto b = static_cast<unsigned char>(text[at]);
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    units -= std::min<std::uint64_t>(units, len == 4 ? 2 : 1);
    at += len;
  }
  return at - from;
}

struct Row {
  const char* what;
  const char* pattern;
  bool regex = false;
  bool case_sensitive = true;
  bool whole_word = false;
  bool dot_all = false;
  const char* both = nullptr;    // the marked text, when both searches answer alike
  const char* big = nullptr;     // else the large-document answer
  const char* folder = nullptr;  // and the folder search's
};

const Row kRows[] = {
    // Whole word at word edges: letters, digits and the underscore continue a word.
    {"word edges", "cat", false, true, true, false, "a «cat». concat cat_ cats 1cat «cat»"},
    {"regex alternatives stay inside the edges", "ca|dog", true, true, true, false, "cab «ca» dogma «dog»"},
    {"word in a regex", "\\w+_MAX", true, true, true, false, "«INT_MAX» xINT_MAXy «A_MAX»"},
    // At punctuation the rules differ: a boundary needs a word character on the other side,
    // "apart" needs none.
    {"leading punctuation", "-foo", false, true, true, false, nullptr, "a«-foo» -foo", "a-foo «-foo»"},
    {"trailing punctuation", "foo-", false, true, true, false, nullptr, "foo- «foo-»a", "«foo-» foo-a"},
    {"punctuation only", "--", false, true, true, false, nullptr, "a«--»b -- ", "a--b «--» "},
    // Non-ASCII edges: Unicode's word characters, the same in both.
    {"accented letters are word characters", "foo", false, true, true, false, "éfoo «foo» fooé _foo «foo»."},
    {"a combining mark continues the word", "cafe", false, true, true, false, "cafe\xCC\x81 «cafe» «cafe»!"},
    {"a number that is no digit ends it", "x", false, true, true, false, "«x»½ x1 «x»"},
    {"ideographs are letters", "日本", false, true, true, false, "«日本» 日本語 «日本»。"},
    {"a non-ASCII literal", "café", false, true, true, false, "«café» cafés xcafé"},
    // Case.
    {"caseless", "error", false, false, false, false, "«ERROR» «Error» «error»"},
    {"case sensitive", "error", false, true, false, false, "ERROR Error «error»"},
    {"Unicode folding", "k", false, false, false, false, "«K» «k» «\xE2\x84\xAA»"},
    {"caseless non-ASCII", "É", false, false, true, false, "«é» «É» éa"},
    // Literals and regular expressions.
    {"a literal dot", "a.b", false, true, false, false, "axb «a.b»"},
    {"a regex dot", "a.b", true, true, false, false, "«axb» «a.b»"},
    {"literal meta characters", "C#(1+1)", false, true, false, false, "C#11 «C#(1+1)»"},
    {"anchors at every line", "^abc$", true, true, false, false, "«abc»\nxabc\n«abc»"},
    {"no CR LF mode", "abc$", true, true, false, false, "abc\r\n«abc»"},
    // Line breaks: a regex reaches across lines in both; a literal's typed line break
    // matches CR LF only in the folder search.
    {"a typed line break", "one\ntwo", false, true, false, false, nullptr, "«one\ntwo» one\r\ntwo",
     "«one\ntwo» «one\r\ntwo»"},
    {"a line feed in a regex", "one\ntwo", true, true, false, false, "«one\ntwo» one\r\ntwo"},
    {"white space across lines", "a\\s+b", true, true, false, false, "«a\nb» «a \n b» a-b"},
    {"dot-all", "a.b", true, true, false, true, "«a\nb» «axb»"},
    {"no dot-all", "a.b", true, true, false, false, "a\nb «axb»"},
};

class BothSearches : public ::testing::Test {
 protected:
  Json query(const Row& r) const {
    return {{"pattern", r.pattern},   {"isRegex", r.regex},          {"caseSensitive", r.case_sensitive},
            {"wholeWord", r.whole_word}, {"dotAll", r.dot_all},      {"maxResults", 1000}};
  }

  Spans big(const Row& r, const std::string& text) {
    rpc::Id id = f.open_indexed(dir.write("doc" + std::to_string(++files), text));
    Json answer = f.ok("big_search", {{"id", id}, {"query", query(r)}});
    f.ok("big_close", {{"id", id}});
    const auto starts = line_starts(text);
    Spans out;
    for (const auto& m : answer["matches"])
      out.push_back({starts.at(m["line"].get<std::size_t>()) + m["col"].get<std::size_t>(), m["len"].get<std::size_t>()});
    return out;
  }

  Spans folder(const Row& r, const std::string& text) {
    const std::uint32_t search = ++files;
    std::filesystem::path root = dir.path() / ("folder" + std::to_string(search));
    std::filesystem::create_directories(root);
    bigfile::testing::write_file(root / "a.txt", text);
    Json q = query(r);
    // As the Search panel sends it: every regular expression, and every pattern holding a
    // line break, searches the file as one text.
    q["multiline"] = r.regex || std::string_view(r.pattern).find('\n') != std::string_view::npos;
    q["include"] = Json::array();
    q["exclude"] = Json::array();
    q["respectGitignore"] = false;
    f.ok("search_start", {{"searchId", search}, {"roots", {root.string()}}, {"query", q}});
    auto done = [&](const std::vector<ombrix::testing::RecordedEvent>& events) {
      for (const auto& e : events)
        if (e.name == "search:done" && e.payload["searchId"] == search) return true;
      return false;
    };
    EXPECT_TRUE(f.events.wait_until(done));
    const auto starts = line_starts(text);
    Spans out;
    for (const auto& e : f.events.named("search:results")) {
      if (e.payload["searchId"] != search) continue;
      for (const auto& m : e.payload["matches"]) {
        std::size_t line = starts.at(m["line"].get<std::size_t>() - 1);
        std::size_t start = line + utf16_bytes(text, line, m["col"].get<std::uint64_t>());
        out.push_back({start, utf16_bytes(text, start, m["len"].get<std::uint64_t>())});
      }
    }
    for (const auto& e : f.events.named("search:error"))
      if (e.payload["searchId"] == search) ADD_FAILURE() << e.payload.dump();
    return out;
  }

  TempDir dir;
  Fixture f;
  std::uint32_t files = 0;
};

TEST_F(BothSearches, AnswerAsTheirRulesSay) {
  for (const Row& r : kRows) {
    const auto [big_text, big_spans] = unmark(r.both ? r.both : r.big);
    const auto [folder_text, folder_spans] = unmark(r.both ? r.both : r.folder);
    ASSERT_EQ(big_text, folder_text) << r.what;
    EXPECT_EQ(big(r, big_text), big_spans) << r.what << ": large document";
    EXPECT_EQ(folder(r, folder_text), folder_spans) << r.what << ": folder";
  }
}

}  // namespace
}  // namespace ombrix::query
