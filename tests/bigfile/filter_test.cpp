// Line filters: which lines a query selects, pages of them by rank, every scan path giving
// the same set, and follow mode extending a filter over appended lines.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "bigfile/edit.h"
#include "bigfile/filter/filter.h"
#include "bigfile/open.h"
#include "bigfile_support.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::IndexGate;
using testing::TempDir;

// Matching is always case-sensitive here, so "ERROR" and "error" are different queries; only the
// pattern and its kind vary.
Json query(const std::string& pattern, bool regex = false) {
  return {{"pattern", pattern}, {"isRegex", regex}, {"caseSensitive", true}, {"wholeWord", false}, {"dotAll", false}};
}

// dir comes before f so that the documents close before their files are removed. Filters belong to
// a document id, and a new filter on the same id takes the place of the earlier one.
struct FilterFixture : ::testing::Test {
  TempDir dir;
  Fixture f;
  int files = 0;
  // The counter gives each document a file of its own, so opening another one never rewrites a
  // file already in use.
  std::filesystem::path write(const std::string& bytes) { return dir.write("doc" + std::to_string(++files), bytes); }
  rpc::Id open(const std::string& bytes) { return f.open_indexed(write(bytes)); }
  std::uint64_t filter(rpc::Id id, Json q, bool invert = false) {
    return f.ok("big_filter", {{"id", id}, {"query", std::move(q)}, {"invert", invert}}).get<std::uint64_t>();
  }
  Json page(rpc::Id id, std::uint64_t start, std::uint64_t count) {
    return f.ok("big_filter_lines", {{"id", id}, {"start", start}, {"count", count}});
  }
  // The selected line numbers.
  std::vector<std::uint64_t> selected(rpc::Id id) {
    std::vector<std::uint64_t> out;
    // Moves on by the number of lines received, not by the 1000 asked for, because a page may come
    // back shorter. The empty page check ends the loop when the total promises more than the pages
    // can deliver.
    for (std::uint64_t start = 0;;) {
      Json p = page(id, start, 1000);
      for (const auto& l : p["lines"]) out.push_back(l[0].get<std::uint64_t>());
      start += p["lines"].size();
      if (p["lines"].empty() || start >= p["total"].get<std::uint64_t>()) break;
    }
    return out;
  }
  // Reaches fields that the commands do not return, such as the pattern and the last line.
  std::shared_ptr<BigFilter> stored(rpc::Id id) { return find_filter(f.state, id); }
};

using Lines = std::vector<std::uint64_t>;

TEST_F(FilterFixture, WhichLinesAreSelected) {
  struct Case {
    std::string text, pattern;
    bool regex, invert;
    Lines expected;
  } cases[] = {
      {"a\nb\n", "b", false, false, {1}},
      {"a\nb\n", "b", false, true, {0, 2}},   // the empty last line is selected only under invert
      {"a\n", "x*", true, false, {0}},         // the empty last line is never searched
      {"a\n", "x*", true, true, {1}},
      {"", "x", false, false, {}},
      {"", "x", false, true, {0}},
      {"b b b\nc\nb\n", "b", false, false, {0, 2}},  // a line with several matches counts once
      {"a\nb\n", "", false, false, {0, 1}},
      {"a\nb\n", "", false, true, {2}},
      {"a\nb", "", false, true, {}},
      {"xa\nb\n", "a\\sb", true, false, {0}},  // a match over a line break selects its first line
      {"one\r\ntwo\r\n", "two$", true, false, {}},  // no CRLF mode
      {"one\rtwo\r", "^two$", true, false, {1}},   // CR documents end lines at CR
  };
  for (const auto& c : cases) {
    rpc::Id id = open(c.text);
    // The total comes from the filter command and the numbers from the pages, so the two are
    // checked against each other as well as against the case.
    std::uint64_t total = filter(id, query(c.pattern, c.regex), c.invert);
    EXPECT_EQ(total, c.expected.size()) << c.text << " / " << c.pattern;
    EXPECT_EQ(selected(id), c.expected) << c.text << " / " << c.pattern << " invert " << c.invert;
  }
}

TEST_F(FilterFixture, PagesByRank) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += (i % 2 ? "even " : "odd ") + std::to_string(i) + "\n";
  rpc::Id id = open(text);
  EXPECT_EQ(f.error("big_filter_lines", {{"id", id}, {"start", 0}, {"count", 10}}), "no filter");
  EXPECT_EQ(filter(id, query("odd")), 1500u);
  Json p = page(id, 10, 2);
  EXPECT_EQ(p, (Json{{"total", 1500}, {"lines", {{20, "odd 20"}, {22, "odd 22"}}}}));
  // The order of the keys is part of the answer, so it is checked by walking the object.
  std::vector<std::string> keys;
  for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"total", "lines"}));
  // A start equal to the total is past the last rank: no lines come back, but the total is still
  // reported.
  EXPECT_EQ(page(id, 1500, 10)["lines"].size(), 0u);
  EXPECT_EQ(page(id, 1500, 10)["total"], 1500);
  EXPECT_EQ(page(id, 0, 0)["lines"].size(), 0u);
  // 1500 lines match, yet a page stops at 1000 lines however many are asked for.
  EXPECT_EQ(page(id, 0, 5000)["lines"].size(), 1000u);
  // start + count would wrap around here; taken modulo 2^64 it could look like a small, valid
  // range.
  EXPECT_EQ(page(id, UINT64_MAX - 2, UINT64_MAX)["lines"].size(), 0u);  // no overflow
  // Lines deleted after filtering come back empty past the new end.
  f.ok("big_delete_lines", {{"id", id}, {"from", 100}, {"to", 2999}});
  Json after = page(id, 49, 2);
  EXPECT_EQ(after["lines"][0], (Json{98, "odd 98"}));
  EXPECT_EQ(after["lines"][1], (Json{100, ""}));
  // Clearing can be repeated and does not need a filter, nor even an open document: each call
  // answers null.
  EXPECT_EQ(f.ok("big_filter_clear", {{"id", id}}), Json(nullptr));
  EXPECT_EQ(f.ok("big_filter_clear", {{"id", id}}), Json(nullptr));
  EXPECT_EQ(f.ok("big_filter_clear", {{"id", 999}}), Json(nullptr));
  EXPECT_EQ(f.error("big_filter_lines", {{"id", id}, {"start", 0}, {"count", 10}}), "no filter");
}

TEST_F(FilterFixture, APageHoldsAtMostSixteenMebibytesOfText) {
  std::string line(5u << 20, 'k');
  std::string text;
  for (int i = 0; i < 5; ++i) text += line + "\n";
  rpc::Id id = open(text);
  EXPECT_EQ(filter(id, query("k")), 5u);
  Json p = page(id, 0, 5);
  // Three lines of 5 MiB make 15 MiB, so the fourth is cut to the 1 MiB that remains and the fifth
  // is left out.
  ASSERT_EQ(p["lines"].size(), 4u);
  std::size_t bytes = 0;
  for (const auto& l : p["lines"]) bytes += l[1].get<std::string>().size();
  EXPECT_EQ(bytes, 16u << 20);
  EXPECT_EQ(p["lines"][3][1].get<std::string>().size(), 1u << 20);
}

TEST_F(FilterFixture, RefusalsAndErrors) {
  rpc::Id u16 = open(std::string("\xff\xfe" "a\0\n\0", 6));
  EXPECT_EQ(f.error("big_filter", {{"id", u16}, {"query", query("a")}, {"invert", false}}),
            "filtering works on UTF-8 files; this one is UTF-16LE");
  rpc::Id id = open("abc\n");
  // The regex error text is passed through as it is, with its offset into the pattern.
  EXPECT_EQ(f.error("big_filter", {{"id", id}, {"query", query("(", true)}, {"invert", false}}),
            "missing closing parenthesis at offset 1");
  EXPECT_EQ(f.error("big_filter", {{"id", 42}, {"query", query("a")}, {"invert", false}}),
            "large document 42 is not open");
  EXPECT_EQ(f.error("big_filter", {{"id", id}, {"query", query("a")}}),
            "invalid args `invert` for command `big_filter`: command big_filter missing required key invert");
  // A failed filter leaves the earlier one as it was.
  filter(id, query("b"));
  f.error("big_filter", {{"id", id}, {"query", query("(", true)}, {"invert", false}});
  // "b" matches the one line with text. The total of 1 shows that its filter outlived the bad
  // pattern.
  EXPECT_EQ(page(id, 0, 10)["total"], 1);
}

TEST_F(FilterFixture, ACancelledFilterStoresNothing) {
  rpc::Id id = open("a\nb\n");
  filter(id, query("a"));
  auto doc = f.doc(id);
  JobSwitches switches;
  // The token is made before the generation moves on, so it counts as cancelled before the filter
  // starts. big_filter is called directly because the command itself offers no way to pass a
  // token.
  CancelToken token(switches);
  switches.generation.fetch_add(1);
  auto guard = read_doc(*doc);
  BigSearchArgs q;
  q.pattern = "b";
  auto r = big_filter(f.state, guard, q, false, token);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "cancelled");
  EXPECT_EQ(stored(id)->pattern, "a");  // the earlier filter stays
}

TEST_F(FilterFixture, WhileIndexingPagesEndBeforeLinesNotYetIndexed) {
  std::string text;
  while (text.size() < INDEX_CHUNK_BYTES + 4096) text += "row\n";
  IndexGate gate;
  // Chunk 0 is indexed and the run waits at chunk 1, with at least 4096 bytes still unindexed.
  auto opened = open_big_doc(f.state.take_big_doc_id(), write(text).string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(opened);
  rpc::Id id = f.register_doc(*opened);
  ASSERT_TRUE(gate.wait_held());
  // Each "row\n" takes 4 bytes, so the number of lines is the size divided by 4. The filter finds
  // all of them although the index is not complete.
  std::uint64_t lines = text.size() / 4;
  EXPECT_EQ(filter(id, query("row")), lines);
  std::uint64_t indexed_breaks = INDEX_CHUNK_BYTES / 4;
  // Starts two lines before the end of the indexed part: the two lines whose breaks are known come
  // back, and the other eight do not.
  Json p = page(id, indexed_breaks - 2, 10);
  EXPECT_EQ(p["lines"].size(), 2u);
  gate.open();
  f.wait_indexed(id);
  // The same request is now filled, since the last 4096 bytes alone hold 1024 more lines.
  EXPECT_EQ(page(id, indexed_breaks - 2, 10)["lines"].size(), 10u);
}

// Builds lines that are awkward to search: some empty, about one in forty with 150 to 449 words,
// some with a two-byte character or the byte FF, which is never valid UTF-8. One time in three no
// space follows a word, so words run together and \b has something to decide. Half the texts end
// in a line without a break.
std::string random_text(std::mt19937& rng, std::size_t lines, const std::string& eol) {
  static const char* words[] = {"ERROR", "error", "warn", "user", "timeout", "ß", "x", "", "\xff"};
  std::string t;
  for (std::size_t i = 0; i < lines; ++i) {
    std::size_t n = rng() % 7;
    if (rng() % 40 == 0) n = 150 + rng() % 300;
    for (std::size_t k = 0; k < n; ++k) {
      t += words[rng() % (sizeof words / sizeof *words)];
      t += rng() % 3 ? " " : "";
    }
    t += eol;
  }
  if (rng() % 2) t += "last error";
  return t;
}

// Expands the set by rank, 0 to count - 1, so sets built along different paths can be compared by
// content and not by their inner form.
Lines members(const LineSet& set) {
  Lines out;
  for (std::uint64_t k = 0; k < set.count; ++k) out.push_back(set.select(k));
  return out;
}

TEST_F(FilterFixture, ParallelSequentialAndPieceWalkSelectTheSameLines) {
  std::mt19937 rng(5);
  // Chunks of 200 bytes are shorter than the long lines of random_text, so matches and line starts
  // fall across chunk edges. A minimum of 0 lets a small text be scanned in parallel, and
  // UINT64_MAX below rules that out.
  ScanSettings parallel;
  parallel.chunk_bytes = 200;
  parallel.line_limit = 4096;
  parallel.parallel_min_bytes = 0;
  parallel.workers = 3;
  ScanSettings sequential;
  sequential.parallel_min_bytes = UINT64_MAX;
  for (std::string eol : {"\n", "\r\n", "\r"}) {
    std::string text = random_text(rng, 500, eol);
    rpc::Id plain = open(text);
    rpc::Id edited = open("X" + eol + text.substr(text.size() / 2));
    {
      auto doc = f.doc(edited);
      // The write guard has to end with this block, before run takes a read guard on the same
      // document.
      auto guard = write_doc(*doc);
      ASSERT_TRUE(apply_edit(guard, ByteOffset(0), ByteOffset(1 + eol.size()), text.substr(0, text.size() / 2)));
    }
    for (const char* p : {"error", "ERROR", "\\bwarn\\b", "^x", "timeout$", "", "ß"}) {
      for (bool invert : {false, true}) {
        BigSearchArgs q;
        q.pattern = p;
        q.is_regex = true;
        q.case_sensitive = true;
        // Checks which path was taken as well as the result. Without that, all three runs could
        // use the same scan and agree without proving anything.
        auto run = [&](rpc::Id id, const ScanSettings& s, FilterPath expect) {
          auto doc = f.doc(id);
          auto guard = read_doc(*doc);
          auto r = compute_filter(guard, q, invert, CancelToken(), s);
          EXPECT_TRUE(r) << r.message();
          EXPECT_EQ(r->path, expect);
          return r->filter;
        };
        auto a = run(plain, sequential, FilterPath::Sequential);
        auto b = run(plain, parallel, FilterPath::Parallel);
        auto c = run(edited, parallel, FilterPath::PieceWalk);
        // The ending is named by its length, since the control characters would not be readable in
        // a failure message.
        std::string what = std::string(p) + " invert " + std::to_string(invert) + " eol " + std::to_string(eol.size());
        EXPECT_EQ(members(a->lines), members(b->lines)) << what;
        EXPECT_EQ(a->lines.count, b->lines.count) << what;
        EXPECT_EQ(members(a->lines), members(c->lines)) << what;
        EXPECT_EQ(a->last_line, b->last_line) << what;
        EXPECT_EQ(a->last_line_start, b->last_line_start) << what;
        EXPECT_EQ(a->last_line, c->last_line) << what;
      }
    }
  }
}

// Follow mode ---------------------------------------------------------------------------

struct FollowFixture : FilterFixture {
  Json follow(rpc::Id id) { return f.ok("big_follow", {{"id", id}}); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // bytes are in the file before the next follow call.
  static void append(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
  }
};

TEST_F(FollowFixture, GrowthExtendsTheDocumentInPlace) {
  auto p = write("a\nb");
  rpc::Id id = f.open_indexed(p);
  Json r = follow(id);
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"appended", "info", "filterTotal"}));
  // A call with no growth changes nothing, and without a filter its total is null and not 0.
  EXPECT_EQ(r["appended"], "unchanged");
  EXPECT_EQ(r["filterTotal"], nullptr);
  EXPECT_EQ(filter(id, query("b")), 1u);
  EXPECT_EQ(stored(id)->last_line, LineNo(1));
  EXPECT_EQ(stored(id)->last_line_start, ByteOffset(2));
  append(p, "c\nb\n");
  r = follow(id);
  EXPECT_EQ(r["appended"], "grew");
  EXPECT_EQ(r["info"]["totalLines"], 4);
  EXPECT_EQ(r["info"]["size"], 7);
  EXPECT_EQ(r["info"]["indexed"], true);
  EXPECT_EQ(r["filterTotal"], 2);
  EXPECT_EQ(selected(id), (Lines{1, 2}));
  EXPECT_EQ(stored(id)->last_line, LineNo(3));
  EXPECT_EQ(stored(id)->last_line_start, ByteOffset(7));
  EXPECT_EQ(f.all_lines(id), (std::vector<std::string>{"a", "bc", "b", ""}));
  // A partial last line, completed by the next growth.
  append(p, "par");
  // "par" fills the empty last line instead of adding one, so the count stays at four.
  EXPECT_EQ(follow(id)["info"]["totalLines"], 4);
  append(p, "tial b\nz");
  // The finished line "partial b" is the third match. It can only be found if the line is searched
  // from its start and not from the newly added bytes.
  EXPECT_EQ(follow(id)["filterTotal"], 3);
  EXPECT_EQ(f.all_lines(id), (std::vector<std::string>{"a", "bc", "b", "partial b", "z"}));
  EXPECT_EQ(follow(id)["appended"], "unchanged");
}

TEST_F(FollowFixture, InvertedFiltersGrowToo) {
  auto p = write("a\nb");
  rpc::Id id = f.open_indexed(p);
  filter(id, query("b"), true);
  EXPECT_EQ(selected(id), (Lines{0}));
  append(p, "c\nb\n");
  follow(id);
  EXPECT_EQ(selected(id), (Lines{0, 3}));
}

TEST_F(FollowFixture, RewrittenTruncatedAndRotatedFilesAreReplaced) {
  auto p = write("first version of the log\n");
  rpc::Id id = f.open_indexed(p);
  follow(id);
  // Same size, new content: nothing to see.
  testing::write_file(p, "FIRST VERSION OF THE LOG\n");
  // The size is the same, so the call reports no change even though the content differs.
  EXPECT_EQ(follow(id)["appended"], "unchanged");
  // Rewritten longer with other content.
  testing::write_file(p, "a completely different and longer log\n");
  // Being longer is not enough to count as growth: the old content must still be there.
  EXPECT_EQ(follow(id)["appended"], "replaced");

  // Rotation by renaming: the old file lives on elsewhere, a new one takes the name.
  auto q = write("rotating\n");
  rpc::Id rid = f.open_indexed(q);
  follow(rid);
  std::filesystem::rename(q, dir / "rotated.1");
  // The new file begins with the same bytes as the old one and is longer, so its content alone
  // would look like growth. It must be recognised as a different file.
  testing::write_file(q, "rotating\nnew file, bigger\n");
  EXPECT_EQ(follow(rid)["appended"], "replaced");

  // Rotation by copying and truncating.
  auto c = write("copy then truncate\n");
  rpc::Id cid = f.open_indexed(c);
  follow(cid);
  // Truncating keeps the same file under the same name, so here the smaller size gives it away.
  std::filesystem::resize_file(c, 0);
  EXPECT_EQ(follow(cid)["appended"], "replaced");
  // The file again begins with the old content and is longer. Once the loss has been seen it is
  // final, so the document must not come back to life.
  append(c, "copy then truncate\nand more\n");  // grew back past the old size: still not ours
  EXPECT_EQ(f.error("big_lines", {{"id", cid}, {"start", 0}, {"count", 5}}),
            "large document " + std::to_string(cid) + " lost its file; reopen it");
  EXPECT_EQ(follow(cid)["appended"], "replaced");  // a lost document is reopened, not followed
}

TEST_F(FollowFixture, DocumentsThatCannotBeFollowedAnswerUnchanged) {
  auto p = write("one\ntwo\n");
  rpc::Id id = f.open_indexed(p);
  filter(id, query("o"));
  // The edit comes before the growth: an edited document does not take in appended bytes, and no
  // filter total is reported although a filter was set.
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "uno"}});
  append(p, "three\n");
  Json r = follow(id);
  EXPECT_EQ(r["appended"], "unchanged");
  EXPECT_EQ(r["filterTotal"], nullptr);
  EXPECT_EQ(r["info"]["dirty"], true);
  auto u = write(std::string("\xff\xfe" "a\0\n\0", 6));
  rpc::Id uid = f.open_indexed(u);
  // The added bytes are a complete UTF-16 line, so the refusal comes from the encoding and not
  // from a broken tail.
  append(u, std::string("b\0\n\0", 4));
  EXPECT_EQ(follow(uid)["appended"], "unchanged");
  EXPECT_EQ(f.error("big_follow", {{"id", 31337}}), "large document 31337 is not open");
}

TEST_F(FollowFixture, CheckpointsMatchWhatTheIndexerWouldPlace) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "l" + std::to_string(i) + "\n";
  // The first 7000 bytes end inside a line: lines up to l1350 take 6996 bytes, and the last 4 are
  // "l135" of "l1351". The growth has to finish that line before it can count on.
  auto p = write(text.substr(0, 7000));
  rpc::Id id = f.open_indexed(p);
  follow(id);
  append(p, text.substr(7000));
  EXPECT_EQ(follow(id)["appended"], "grew");
  rpc::Id fresh = open(text);
  // Compares the index extended by follow with one built from the whole text in a single run. Both
  // the checkpoints and the number of breaks must be equal, so later lookups cannot tell the two
  // apart.
  auto a = f.doc(id)->line_index->read([](const LineIndexData& d) { return std::pair(d.checkpoints, d.newlines); });
  auto b = f.doc(fresh)->line_index->read([](const LineIndexData& d) { return std::pair(d.checkpoints, d.newlines); });
  EXPECT_EQ(a, b);
  EXPECT_EQ(f.lines(id, 1400, 2)["lines"], Json::array({"l1400", "l1401"}));
}

}  // namespace
}  // namespace ombrix::bigfile
