// Queries over large documents: the match engine, the block walk, and big_search on every
// path (parallel chunks, the sequential walk through the piece table, UTF-16 lines), which
// must agree.
#include <gtest/gtest.h>

#include <future>
#include <random>

#include "bigfile/edit.h"
#include "bigfile/search/matcher.h"
#include "bigfile/search/search.h"
#include "bigfile/search/walk.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::TempDir;
using testing::small_chunks;
using testing::sequential_only;
using testing::text_of;

// The matched texts of a query over `text`.
std::vector<std::string> found(const std::string& pattern, bool regex, bool case_sensitive, bool whole_word,
                               const std::string& text, std::uint8_t newline = 0x0A) {
  auto m = build_matcher(pattern, regex, case_sensitive, whole_word, false, newline);
  EXPECT_TRUE(m) << m.message();
  query::MatchScratch scratch(*m->regex);
  // The iterator runs over raw bytes, so each match's start and size are byte offsets that substr
  // can cut directly, even after multi-byte characters such as é. It reads the caller's text in
  // place and uses scratch as working memory, so both must outlive it.
  query::MatchIterator it(*m->regex, scratch, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::vector<std::string> out;
  while (auto next = *it.next()) out.push_back(text.substr(next->start, next->size()));
  return out;
}

using Found = std::vector<std::string>;

TEST(Matcher, LiteralWholeWordCaseAndLines) {
  // In a literal query the dot stands for itself: axb is passed over and just a.b is found.
  EXPECT_EQ(found("a.b", false, true, false, "axb a.b"), Found{"a.b"});
  EXPECT_EQ(found("1+1", false, true, false, "11 1+1"), Found{"1+1"});
  EXPECT_EQ(found("C#", false, true, false, "C C# C++"), Found{"C#"});
  EXPECT_EQ(found("(a)[b]{c}^$|~&-#\\", false, true, false, "x(a)[b]{c}^$|~&-#\\y"), Found{"(a)[b]{c}^$|~&-#\\"});
  EXPECT_EQ(found("cat", false, true, true, "a cat. concat"), Found{"cat"});
  // The word boundaries must enclose the whole alternation. If they bound as \bca|dog\b, the ca
  // inside cab would match as well; grouped, cab and dogma both drop out.
  EXPECT_EQ(found("ca|dog", true, true, true, "cab ca dogma dog"), (Found{"ca", "dog"}));
  EXPECT_EQ(found("error", false, false, false, "ERROR Error error"), (Found{"ERROR", "Error", "error"}));
  EXPECT_EQ(found("error", false, true, false, "ERROR Error"), Found{});
  EXPECT_EQ(found("é", false, false, false, "É é"), (Found{"É", "é"}));
  EXPECT_EQ(found("\\w+", true, true, false, "żółw"), Found{"żółw"});  // Unicode classes
  EXPECT_EQ(found("^abc$", true, true, false, "abc\nxabc\nabc"), (Found{"abc", "abc"}));
  // With LF as the line end, $ holds before \n and at the end of the text. The first abc is
  // followed by \r, so the last one alone matches.
  EXPECT_EQ(found("abc$", true, true, false, "abc\r\nabc"), Found{"abc"});  // no CRLF mode
  // A CR-only document ends its lines at CR for ^, $ and the dot.
  EXPECT_EQ(found("^b.", true, true, false, "a\rbc\r", 0x0D), Found{"bc"});
  EXPECT_EQ(found("c$", true, true, false, "abc\rd", 0x0D), Found{"c"});
  // The b is followed by CR, which the dot may not consume when CR is the line end, so nothing is
  // found.
  EXPECT_EQ(found("b.", true, true, false, "ab\rc", 0x0D), Found{});
  // Invalid UTF-8 in the text never fails a search.
  EXPECT_EQ(found("b", false, true, false, "a\xff" "b"), Found{"b"});
}

TEST(Matcher, InvalidPatternsAnswerTheEnginesText) {
  auto m = build_matcher("(", true, true, false, false);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.message(), "missing closing parenthesis at offset 1");
  // The same text that fails as a regex builds as a literal, so a user can search for a lone
  // parenthesis.
  EXPECT_TRUE(build_matcher("(", false, true, false, false));  // literal: escaped
  EXPECT_TRUE(build_matcher("", false, true, false, false));
}

struct SearchFixture : ::testing::Test {
  TempDir dir;
  Fixture f;
  int files = 0;
  // The counter gives each document its own file name, so a test can hold several open without one
  // overwriting the file behind another.
  rpc::Id open(const std::string& bytes) { return f.open_indexed(dir.write("doc" + std::to_string(++files), bytes)); }
  // A null max leaves the limit to the command, which then returns at most 10,000 matches, as
  // LimitsAndCounts checks.
  static Json query(const std::string& pattern, bool regex = false, Json max = nullptr) {
    return {{"pattern", pattern}, {"isRegex", regex}, {"caseSensitive", true}, {"wholeWord", false},
            {"dotAll", false},    {"maxResults", max}};
  }
  Json search(rpc::Id id, Json q) { return f.ok("big_search", {{"id", id}, {"query", std::move(q)}}); }
  // search_document directly, with chosen scan settings.
  BigSearchResult run(rpc::Id id, const BigSearchArgs& q, const ScanSettings& settings) {
    // The document is declared before its guard, so the guard is released first and never outlives
    // what it locks.
    auto doc = f.doc(id);
    auto guard = read_doc(*doc);
    auto r = search_document(guard, q, CancelToken(), settings);
    EXPECT_TRUE(r) << r.message();
    // A failed search has already been reported by the EXPECT above; the empty result lets the
    // caller go on to its comparisons without dereferencing an error.
    return r ? *r : BigSearchResult{};
  }
};


BigSearchArgs args(const std::string& pattern, bool regex = false, std::optional<std::uint64_t> max = std::nullopt) {
  BigSearchArgs a;
  a.pattern = pattern;
  a.is_regex = regex;
  a.case_sensitive = true;
  a.max_results = max;
  return a;
}

// Compares the answers but not the path, since callers pass results from different paths on
// purpose. The size check is an ASSERT because the loop indexes b by the length of a and would run
// past its end if b were shorter.
void expect_same(const BigSearchResult& a, const BigSearchResult& b, const std::string& what) {
  EXPECT_EQ(a.total, b.total) << what;
  EXPECT_EQ(a.truncated, b.truncated) << what;
  ASSERT_EQ(a.matches.size(), b.matches.size()) << what;
  for (std::size_t i = 0; i < a.matches.size(); ++i) EXPECT_EQ(a.matches[i], b.matches[i]) << what << " match " << i;
}

TEST_F(SearchFixture, AnswerShapeAndPreviews) {
  std::string long_line = std::string(1000, 'x') + "needle" + std::string(600, 'y');
  std::string wide = "";
  for (int i = 0; i < 20; ++i) wide += "\xe2\x82\xac";  // 60 bytes of euro signs
  rpc::Id id = open("a needle\n" + long_line + "\n" + wide + "needle\r\n\xff needle end\n");
  Json r = search(id, query("needle"));
  std::vector<std::string> keys;
  // Reading the keys in iteration order pins the order of the fields as well as their names.
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"matches", "total", "truncated"}));
  ASSERT_EQ(r["matches"].size(), 4u);
  Json m0 = r["matches"][0];
  std::vector<std::string> mkeys;
  for (auto it = m0.begin(); it != m0.end(); ++it) mkeys.push_back(it.key());
  EXPECT_EQ(mkeys, (std::vector<std::string>{"line", "col", "len", "preview", "previewCol"}));
  EXPECT_EQ(m0, (Json{{"line", 0}, {"col", 2}, {"len", 6}, {"preview", "a needle"}, {"previewCol", 2}}));
  Json m1 = r["matches"][1];
  EXPECT_EQ(m1["line"], 1);
  EXPECT_EQ(m1["col"], 1000);
  EXPECT_EQ(m1["previewCol"], 40);
  // The preview opens 40 bytes before the match and is cut at 400 bytes here: 40 x, the 6 of
  // needle and 354 y.
  EXPECT_EQ(m1["preview"], std::string(40, 'x') + "needle" + std::string(354, 'y'));
  Json m2 = r["matches"][2];  // after 3-byte characters: starts at a character, no CR at the end
  EXPECT_EQ(m2["col"], 60);
  // Forty bytes before column 60 is byte 20, inside the euro sign that covers bytes 18 to 20. The
  // preview moves back to 18 so as not to split it, and the match then sits at 60 - 18 = 42.
  EXPECT_EQ(m2["previewCol"], 42);
  EXPECT_EQ(m2["preview"], wide.substr(18) + "needle");
  Json m3 = r["matches"][3];
  // The invalid byte becomes U+FFFD, which takes three bytes in UTF-8. Needle is at byte 2 of the
  // line but at 3 + 1 = 4 in the preview, so col and previewCol differ although nothing was cut
  // off the front.
  EXPECT_EQ(m3["preview"], "\xef\xbf\xbd needle end");
  EXPECT_EQ(m3["previewCol"], 4);  // counted in the preview's own text
  EXPECT_EQ(r["total"], 4);
  EXPECT_EQ(r["truncated"], false);
}

TEST_F(SearchFixture, LimitsAndCounts) {
  std::string text;
  for (int i = 0; i < 12000; ++i) text += "hit\n";
  rpc::Id id = open(text);
  Json r = search(id, query("hit"));
  EXPECT_EQ(r["matches"].size(), 10000u);
  EXPECT_EQ(r["total"], 12000);
  EXPECT_EQ(r["truncated"], true);
  // A limit of 0 asks for the count alone: no match is returned, the total is still complete, and
  // truncated is true because matches were left out.
  r = search(id, query("hit", false, 0));
  EXPECT_EQ(r["matches"].size(), 0u);
  EXPECT_EQ(r["total"], 12000);
  EXPECT_EQ(r["truncated"], true);
  r = search(id, query("hit", false, 20000));
  EXPECT_EQ(r["matches"].size(), 12000u);
  EXPECT_EQ(r["truncated"], false);
  EXPECT_EQ(r["matches"][11999]["line"], 11999);
  EXPECT_EQ(search(id, query("nothing"))["total"], 0);
  rpc::Id empty = open("");
  EXPECT_EQ(search(empty, query("x")), (Json{{"matches", Json::array()}, {"total", 0}, {"truncated", false}}));
  EXPECT_EQ(search(empty, query("", false))["total"], 0);  // the empty match at the end is not counted
}

TEST_F(SearchFixture, ErrorsAndArgumentForms) {
  rpc::Id id = open("abc\n");
  EXPECT_EQ(f.error("big_search", {{"id", 99}, {"query", query("a")}}), "large document 99 is not open");
  EXPECT_EQ(f.error("big_search", {{"id", id}, {"query", query("(", true)}}),
            "missing closing parenthesis at offset 1");
  EXPECT_EQ(f.error("big_search", {{"id", id}, {"query", {{"pattern", "a"}}}}),
            "invalid args `query` for command `big_search`: missing field `isRegex`");
  EXPECT_EQ(f.error("big_search", {{"id", id}, {"query", "a"}}),
            "invalid args `query` for command `big_search`: invalid type: string \"a\", expected struct BigSearchArgs");
  // The braces hold two plain values, not key and value pairs, so this is a JSON array, the
  // positional form of the query, and it is refused for being too short.
  EXPECT_EQ(f.error("big_search", {{"id", id}, {"query", {"a", true}}}),
            "invalid args `query` for command `big_search`: invalid length 2, expected struct BigSearchArgs with 7 elements");
  Json q = query("b");
  q["caseSensitive"] = "yes";
  EXPECT_EQ(f.error("big_search", {{"id", id}, {"query", q}}),
            "invalid args `query` for command `big_search`: invalid type: string \"yes\", expected a boolean");
  // The array form, five to seven values in the record's order.
  EXPECT_EQ(f.ok("big_search", {{"id", id}, {"query", {"B", false, false, false, false}}})["total"], 1);
  // The sixth value is the match limit. With 0 the single b is counted but not returned, which
  // makes truncated true.
  EXPECT_EQ(f.ok("big_search", {{"id", id}, {"query", {"b", false, true, false, false, 0, true}}})["truncated"], true);
}

TEST_F(SearchFixture, Utf16DocumentsAreSearchedOnTheirText) {
  // Encodes the text as UTF-16LE: the byte-order mark, then the low byte of each unit before its
  // high byte.
  auto le = [](const std::u16string& s) {
    std::string out = "\xff\xfe";
    for (char16_t c : s) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    return out;
  };
  rpc::Id id = open(le(u"héllo\r\nllo x\r\n"));
  Json r = search(id, query("llo"));
  ASSERT_EQ(r["matches"].size(), 2u);
  // Columns count bytes of the line's UTF-8 text, not UTF-16 units: h takes one byte and é two, so
  // llo starts at 3 rather than 2.
  EXPECT_EQ(r["matches"][0], (Json{{"line", 0}, {"col", 3}, {"len", 3}, {"preview", "héllo"}, {"previewCol", 3}}));
  EXPECT_EQ(r["matches"][1]["line"], 1);
  EXPECT_EQ(r["matches"][1]["col"], 0);  // no stray byte at the line start
  EXPECT_EQ(search(id, query("^h", true))["matches"][0]["col"], 0);  // the byte-order mark is not text
  EXPECT_EQ(search(id, query("x$", true))["total"], 1);  // no CR before the line's end
}

TEST_F(SearchFixture, EditedDocumentsAreSearchedThroughThePieceTable) {
  rpc::Id id = open("one\ntwo\nthree\nfour\n");
  f.ok("big_replace_line", {{"id", id}, {"line", 1}, {"text", "t-w-o\nextra two"}});
  f.ok("big_delete_lines", {{"id", id}, {"from", 0}, {"to", 0}});
  Json r = search(id, query("two"));
  ASSERT_EQ(r["matches"].size(), 1u);
  EXPECT_EQ(r["matches"][0]["line"], 1);
  EXPECT_EQ(r["matches"][0]["col"], 6);
  EXPECT_EQ(search(id, query("three"))["matches"][0]["line"], 2);
}

// A random log-like text with matches near every kind of edge.
std::string random_text(std::mt19937& rng, std::size_t lines, const std::string& eol) {
  // The list mixes multi-byte characters, an empty word and a byte that is not valid UTF-8, so
  // chunk and piece edges can fall inside a character or beside a bad byte.
  static const char* words[] = {"ERROR", "error", "user", "timeout", "id=42", "ß", "日本", "x", "", "a.b", "\xff"};
  std::string t;
  for (std::size_t i = 0; i < lines; ++i) {
    std::size_t n = rng() % 9;
    if (rng() % 50 == 0) n = 200 + rng() % 300;  // now and then a line longer than a chunk
    for (std::size_t k = 0; k < n; ++k) {
      t += words[rng() % (sizeof words / sizeof *words)];
      // About a third of the words get no space after them, so words also run together and the \b
      // patterns meet both real and missing boundaries.
      t += rng() % 3 ? " " : "";
    }
    t += eol;
  }
  if (rng() % 2) t += "tail ERROR without break";
  return t;
}

TEST_F(SearchFixture, ParallelSequentialAndPieceWalkAgree) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Each pair is a pattern and a flag, where "1" marks a regex. The empty pattern and x* are
  // included because they match without consuming text, which makes counts at chunk edges easy to
  // get wrong.
  const char* patterns[][2] = {{"ERROR", "0"}, {"error", "0"}, {"\\bERROR\\b", "1"}, {"user.*timeout", "1"},
                               {"\\d+", "1"},  {"ß", "0"},     {"^x", "1"},         {"b$", "1"},
                               {"", "0"},      {"x*", "1"},    {"日本 ", "0"}};
  for (std::string eol : {"\n", "\r\n", "\r"}) {
    std::string text = random_text(rng, 400, eol);
    rpc::Id plain = open(text);
    // The same text reached through edits: the piece walk.
    std::string first_half = text.substr(0, text.size() / 2);
    // The file holds a placeholder line and the second half of the text; the edit below swaps the
    // placeholder for the first half. The cut is at a byte count, so it may split a line, a
    // character or a CRLF pair between two pieces.
    rpc::Id edited = open("PLACEHOLDER" + eol + text.substr(first_half.size()));
    {
      // The inner block releases the write guard before run() takes a read guard on the same
      // document.
      auto doc = f.doc(edited);
      auto guard = write_doc(*doc);
      std::string head = first_half;
      // PLACEHOLDER is 11 bytes, so the range covers the word and its line break, leaving exactly
      // the bytes of text.
      ASSERT_TRUE(apply_edit(guard, ByteOffset(0), ByteOffset(11 + eol.size()), head));
    }
    for (auto& p : patterns) {
      for (bool cs : {true, false}) {
        BigSearchArgs q = args(p[0], p[1][0] == '1', 37);
        q.case_sensitive = cs;
        std::string what = std::string("pattern ") + p[0] + " eol " + std::to_string(eol.size());
        auto seq = run(plain, q, sequential_only());
        auto par = run(plain, q, small_chunks());
        auto walk = run(edited, q, small_chunks());
        // The paths are checked too: if the parallel scan quietly fell back, the comparison below
        // would set the sequential walk against itself and prove nothing.
        EXPECT_EQ(par.path, ScanPath::Parallel);
        EXPECT_EQ(seq.path, ScanPath::Sequential);
        // An edited document is walked sequentially even when the settings would allow chunks.
        EXPECT_EQ(walk.path, ScanPath::Sequential);
        expect_same(seq, par, what + " parallel");
        expect_same(seq, walk, what + " edited");
        auto one_worker = run(plain, q, small_chunks(97, 1));
        expect_same(seq, one_worker, what + " one worker");
      }
    }
  }
}

TEST_F(SearchFixture, TheParallelScanStartsAt32MiBAndFallsBackWhenALineIsTooLong) {
  std::string line(99, 'a');
  line += "\n";
  std::string text;
  while (text.size() + line.size() <= PARALLEL_SCAN_MIN_BYTES) text += line;
  // The last line fills the text up to the exact threshold. At 32 MiB, 33,554,432 bytes, the
  // 100-byte lines leave 32 bytes, which become 31 b and a break.
  text += std::string(PARALLEL_SCAN_MIN_BYTES - text.size() - 1, 'b') + "\n";
  ASSERT_EQ(text.size(), PARALLEL_SCAN_MIN_BYTES);
  rpc::Id at = open(text);
  rpc::Id below = open(text.substr(1));
  auto q = args("ab", false, 5);
  EXPECT_EQ(run(at, q, {}).path, ScanPath::Parallel);
  EXPECT_EQ(run(below, q, {}).path, ScanPath::Sequential);
  // \s can match the line break itself, so a match could reach into the next line and be missed
  // where the text is split into chunks at line ends.
  EXPECT_EQ(run(at, args("a\\s", true), {}).path, ScanPath::Sequential);  // not line-safe
  auto dot_all = args("ab");
  // The flag alone rules out the parallel scan, although this pattern has no dot.
  dot_all.dot_all = true;
  EXPECT_EQ(run(at, dot_all, {}).path, ScanPath::Sequential);
  // A line longer than the chunk line limit fails the parallel scan; the answer is the same.
  std::string longline = "x\n" + std::string(200000, 'q') + "ab\n" + std::string(3000, 'c') + "ab\n";
  // The 200,000 q far exceed the chunk setting of 512 used below. The two matches end the long
  // line and the one after it, so a scan that gave up midway would lose at least one.
  rpc::Id long_doc = open(longline);
  auto seq = run(long_doc, args("ab"), sequential_only());
  auto par = run(long_doc, args("ab"), small_chunks(512));
  EXPECT_EQ(par.path, ScanPath::Sequential);
  expect_same(seq, par, "long line");
  EXPECT_EQ(seq.total, 2u);
}

TEST_F(SearchFixture, CountsStopAboveFiveMillionOnEveryPath) {
  std::string text(6'000'000, 'a');
  rpc::Id id = open(text);
  for (const ScanSettings& s : {sequential_only(), small_chunks(1 << 20, 4)}) {
    auto r = run(id, args("a", false, 3), s);
    // A total one above the cap means "more than the cap": counting stops there instead of going
    // on to all 6,000,000.
    EXPECT_EQ(r.total, MATCH_COUNT_CAP + 1);
    EXPECT_TRUE(r.truncated);
    ASSERT_EQ(r.matches.size(), 3u);
    EXPECT_EQ(r.matches[2].col, 2u);
  }
}

TEST_F(SearchFixture, ASearchStopsWhenCancelledOrClosed) {
  // Long enough (about a second, sequentially) that a cancel sent every few milliseconds
  // lands while it runs.
  std::string text;
  std::string line = "user 1234 waited, then gave up with code 77 for request abcdef\n";
  while (text.size() < (48u << 20)) text += line;
  rpc::Id id = open(text);
  // The text never contains timeout, so the search can neither match nor finish early and has to
  // work through the whole document.
  Json q = query("\\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ timeout", true);
  // At 48 MiB the document is large enough for the parallel scan; dotAll keeps the search on the
  // slower sequential path.
  q["dotAll"] = true;
  auto answer = std::async(std::launch::async, [&] { return f.call("big_search", {{"id", id}, {"query", q}}); });
  // A cancel that arrives before the search has begun has no effect, so a single one could be
  // lost. The loop sends another every 5 ms until the answer is there.
  auto started = std::chrono::steady_clock::now();
  while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) f.ok("big_cancel", {{"id", id}});
  rpc::Reply r = answer.get();
  ASSERT_TRUE(std::holds_alternative<rpc::ErrorText>(r));
  EXPECT_EQ(std::get<rpc::ErrorText>(r).text, "cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  // A cancel before a search starts does not stop it.
  EXPECT_EQ(search(id, query("abcdef", false, 1))["total"], text.size() / line.size());
  // Closing the document stops it too.
  answer = std::async(std::launch::async, [&] { return f.call("big_search", {{"id", id}, {"query", q}}); });
  // The pause lets the search get hold of the document first; a search that came after the close
  // would answer that the document is not open, not that it was cancelled.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  f.ok("big_close", {{"id", id}});
  r = answer.get();
  ASSERT_TRUE(std::holds_alternative<rpc::ErrorText>(r));
  EXPECT_EQ(std::get<rpc::ErrorText>(r).text, "cancelled");
  EXPECT_EQ(f.ok("big_cancel", {{"id", 12345}}), Json(nullptr));
}

TEST_F(SearchFixture, WalkBlocksDeliversWholeLines) {
  rpc::Id id = open("aaaa\nbbbb\ncccc\ndddd\n");
  f.ok("big_replace_line", {{"id", id}, {"line", 2}, {"text", "NEW"}});
  auto doc = f.doc(id);
  auto guard = read_doc(*doc);
  std::vector<std::string> blocks;
  // The block size of 3 is below the length of each line, so a block has to grow to the next
  // break. The replaced line makes the walk pass from file text to inserted text and back.
  ASSERT_TRUE(walk_blocks(*doc, [&](const std::uint8_t* d, std::size_t n) {
    blocks.emplace_back(reinterpret_cast<const char*>(d), n);
    return true;
  }, 3));
  // Every block ends after a line break; lines meeting at piece edges arrive whole.
  std::string joined;
  for (const auto& b : blocks) {
    EXPECT_EQ(b.back(), '\n') << b;
    joined += b;
  }
  // Joining the blocks shows that no byte was dropped or delivered twice.
  EXPECT_EQ(joined, "aaaa\nbbbb\nNEW\ndddd\n");
}

TEST_F(SearchFixture, WalkBlocksFeedsOneLongLineAsOneBlockAndUtf16BlocksStartWithTheZeroHalf) {
  rpc::Id id = open(std::string(20u << 20, 'z'));
  {
    auto doc = f.doc(id);
    auto guard = read_doc(*doc);
    std::vector<std::size_t> sizes;
    ASSERT_TRUE(walk_blocks(*doc, [&](const std::uint8_t*, std::size_t n) {
      sizes.push_back(n);
      return true;
    }));
    // A line longer than the default block size is not split, and as the last line it needs no
    // break to be delivered.
    EXPECT_EQ(sizes, std::vector<std::size_t>{20u << 20});
  }
  std::string le = "\xff\xfe";
  // The explicit length of 6 is needed because the string would otherwise end at the first zero
  // byte. Each round adds a, b and a line feed as UTF-16LE units.
  for (int i = 0; i < 50; ++i) le += std::string("a\0b\0\n\0", 6);
  rpc::Id u = open(le);
  auto doc = f.doc(u);
  auto guard = read_doc(*doc);
  std::vector<std::string> blocks;
  ASSERT_TRUE(walk_blocks(*doc, [&](const std::uint8_t* d, std::size_t n) {
    blocks.emplace_back(reinterpret_cast<const char*>(d), n);
    return true;
  }, 16));
  // At least three blocks are required so that the loop below checks more than one block edge.
  ASSERT_GT(blocks.size(), 2u);
  // A block ends right after the byte 0x0A, but a UTF-16LE line feed is 0A 00, so its zero half
  // opens the next block. A consumer has to drop that byte or its units shift by one. Block 0
  // starts the document and is left out.
  for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i][0], '\0');
}

}  // namespace
}  // namespace ombrix::bigfile
