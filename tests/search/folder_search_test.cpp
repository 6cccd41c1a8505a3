// Folder search on real folders: walking rules, line and multi-line modes, encodings, the
// preview window, caps, limits, batching and cancellation.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/folder_search.h"
#include "search/matcher.h"
#include "search/searcher.h"
#include "support/scratch.h"

namespace ombrix::search {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

class Recording : public SearchOutput {
 public:
  // The lock covers the whole call, so batches may arrive from more than one thread. The callback
  // also runs with m held: it may read the collected matches directly, but must not lock m or call
  // results() again, since a thread can't lock a std::mutex twice.
  void results(std::vector<SearchMatch>&& batch) override {
    std::lock_guard<std::mutex> g(m);
    sizes.push_back(batch.size());
    for (auto& x : batch) all.push_back(std::move(x));
    if (on_batch) on_batch();
  }
  std::mutex m;
  std::vector<SearchMatch> all;
  std::vector<std::size_t> sizes;
  std::function<void()> on_batch;
};

SearchQuery literal(std::string pattern) {
  SearchQuery q;
  q.pattern = std::move(pattern);
  q.case_sensitive = true;
  q.respect_gitignore = true;
  q.max_results = 1000000;
  return q;
}

class FolderSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // git finds its per-user settings and ignore file through these two variables, so pointing
    // them at the scratch folder keeps the rules of the machine that runs the test out of the
    // results.
    env.set("HOME", (dir / "home").string());
    env.set("XDG_CONFIG_HOME", (dir / "home/.config").string());
  }
  // Creates the parent folders as needed and returns the full path. Bytes with a NUL must come in
  // as a std::string, since a plain C string converts to a view that ends at the first NUL.
  fs::path put(const std::string& rel, std::string_view bytes) {
    fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    testing::write_file(p, bytes);
    return p;
  }
  // Without roots the search covers the folder t. Calls share out, so a test that searches twice
  // clears out.all in between if it looks at the matches; the summary belongs to the one call
  // alone.
  Result<SearchSummary> run(const SearchQuery& q, std::vector<std::string> roots = {}) {
    if (roots.empty()) roots = {dir.path().string() + "/t"};
    SearchJob job{7, std::move(roots), q, cancel};
    return search_files(job, out);
  }
  std::vector<std::string> paths() {
    std::vector<std::string> p;
    for (auto& m : out.all) p.push_back(fs::path(*m.path).lexically_relative(dir / "t").string());
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    return p;
  }
  ScopedEnv env;
  ScratchDir dir;
  Recording out;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(FolderSearch, SetUpFaultsComeBeforeAnyFile) {
  // Built by hand, since run() would turn an empty list of roots into the default one. The folder
  // t is never created in this test, so these faults must show without any file to search.
  SearchJob none{1, {}, literal("x"), nullptr};
  auto r = search_files(none, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "no search roots");

  SearchQuery bad = literal("(");
  bad.is_regex = true;
  EXPECT_EQ(run(bad).message(), "missing closing parenthesis");
  SearchQuery inc = literal("x");
  inc.include = {"  [ab  "};
  EXPECT_EQ(run(inc).message(), "bad include glob '[ab': unclosed character class; missing ']'");
  SearchQuery exc = literal("x");
  exc.exclude = {"ok", "[z-a]"};
  EXPECT_EQ(run(exc).message(), "bad exclude glob '[z-a]': invalid range; 'z' > 'a'");
}

TEST_F(FolderSearch, WalkRulesOfTheSearch) {
  put("t/.hidden/a.txt", "needle");
  put("t/node_modules/m.txt", "needle");
  put("t/target/t.txt", "needle");
  put("t/src/b.txt", "needle");
  put("t/.ignore", "skip.txt\n");
  put("t/skip.txt", "needle");
  put("t/.gitignore", "git.txt\n");  // outside a repository: no effect
  put("t/git.txt", "needle");
  SearchQuery q = literal("needle");
  q.include = {"  ", ""};  // blank includes count as none: the fixed exclusions apply
  auto r = run(q);
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(paths(), (std::vector<std::string>{".hidden/a.txt", "git.txt", "src/b.txt"}));
  EXPECT_EQ(r->files_searched, 5u);  // .ignore and .gitignore are searched too

  out.all.clear();
  // A real include pattern overrides both the fixed exclusions and the .ignore file: node_modules,
  // target and skip.txt all come back. The two ignore files don't end in .txt and are left out.
  q.include = {"*.txt"};
  ASSERT_TRUE(run(q));
  EXPECT_EQ(paths(), (std::vector<std::string>{".hidden/a.txt", "git.txt", "node_modules/m.txt", "skip.txt",
                                               "src/b.txt", "target/t.txt"}));

  out.all.clear();
  q.include = {};
  q.respect_gitignore = false;
  ASSERT_TRUE(run(q));
  EXPECT_EQ(paths().size(), 4u);  // skip.txt comes back, the fixed folders stay out

  // Now t is a repository, so .gitignore takes effect and git.txt drops out, while skip.txt is
  // still held back by .ignore. This needs the git program on the path.
  ASSERT_EQ(std::system(("git init -q '" + (dir / "t").string() + "'").c_str()), 0);
  out.all.clear();
  q.respect_gitignore = true;
  ASSERT_TRUE(run(q));
  EXPECT_EQ(paths(), (std::vector<std::string>{".hidden/a.txt", "src/b.txt"}));
}

TEST_F(FolderSearch, RootsFilesMissingAndOverlapping) {
  fs::path f = put("t/sub/one.txt", "hit\n");
  // The same file is reached three times: as a root of its own, below t and below t/sub.
  // Overlapping roots are not merged, so it counts three times, and the missing root adds nothing
  // without failing the run.
  auto r = run(literal("hit"), {f.string(), (dir / "missing").string(), (dir / "t").string(), (dir / "t/sub").string()});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files_searched, 3u);
  EXPECT_EQ(out.all.size(), 3u);
  EXPECT_EQ(*out.all[0].path, f.string());
  EXPECT_EQ(*out.all[1].path, (dir / "t").string() + "/sub/one.txt");
}

TEST_F(FolderSearch, LimitsAndTruncation) {
  put("t/a.txt", "x x x\n");
  SearchQuery q = literal("x");
  q.max_results = 0;
  auto r = run(q);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files_searched, 0u);
  EXPECT_TRUE(r->truncated);
  EXPECT_FALSE(r->cancelled);

  q.max_results = 3;
  r = run(q);
  EXPECT_EQ(r->matches, 3u);
  EXPECT_TRUE(r->truncated);  // exactly the limit counts as reached
  q.max_results = 4;
  out.all.clear();
  r = run(q);
  EXPECT_EQ(r->matches, 3u);
  EXPECT_FALSE(r->truncated);
}

TEST_F(FolderSearch, ALineWithTooManyMatchesIsCapped) {
  std::string line;
  for (int i = 0; i < 1500; ++i) line += "ab ";
  put("t/many.txt", line + "\nab\n");
  auto r = run(literal("ab"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->matches, 1001u);
  EXPECT_EQ(r->capped_paths.size(), 1u);
  EXPECT_EQ(out.all.back().line, 2u);
  // Batches: 200 each, the rest at the end.
  EXPECT_EQ(out.sizes.front(), 200u);
}

TEST_F(FolderSearch, EncodingsPreviewsAndColumns) {
  // UTF-16 LE with its mark, an ASCII pattern: line and column in its text.
  std::string u16 = "\xFF\xFE";
  for (char c : std::string("first\n\xe9t\xe9 needle\n")) {
    u16.push_back(c == '\xe9' ? '\xE9' : c);
    u16.push_back(0);
  }
  put("t/u16.txt", u16);
  // Without the mark the second byte is already a NUL, and the file gives no match: the count of
  // two below leaves room only for the other two files.
  std::string no_bom = u16.substr(2);
  put("t/u16nobom.txt", no_bom);
  put("t/w1252.txt", std::string("caf\xE9 needle\n"));
  auto r = run(literal("needle"));
  ASSERT_TRUE(r);
  ASSERT_EQ(out.all.size(), 2u);
  for (auto& m : out.all) {
    if (m.path->ends_with("u16.txt")) {
      EXPECT_EQ(m.line, 2u);
      // Columns count from zero in characters, not bytes: é, t, é and a space come before the
      // match, though they take eight bytes in the file and six in the preview.
      EXPECT_EQ(m.col, 4u);
      EXPECT_EQ(m.preview, "\xC3\xA9t\xC3\xA9 needle");
    } else {
      EXPECT_TRUE(m.path->ends_with("w1252.txt"));
      EXPECT_EQ(m.col, 5u);  // é is one unit in the guessed encoding
      EXPECT_EQ(m.preview, "caf\xC3\xA9 needle");
      EXPECT_EQ(m.preview_col, 5u);
    }
  }

  out.all.clear();
  // The window starts 40 bytes before the match and holds at most 400 bytes. In the first line the
  // match is at 100, so the preview begins at 60 and the match sits at 40 in it. In the second
  // only 30 bytes come before the match, so the preview starts with the line.
  put("t/long.txt", std::string(100, 'a') + "needle" + std::string(500, 'b') + "\r\n" + std::string(30, ' ') +
                        "needle\r\n" + "\xC3\xA9" + std::string(39, 'c') + "needle\n");
  ASSERT_TRUE(run(literal("needle"), {(dir / "t/long.txt").string()}));
  ASSERT_EQ(out.all.size(), 3u);
  EXPECT_TRUE(out.all[0].preview_cut);
  EXPECT_EQ(out.all[0].preview_col, 40u);
  EXPECT_EQ(out.all[0].preview.size(), 400u);
  EXPECT_EQ(out.all[0].col, 100u);
  EXPECT_FALSE(out.all[1].preview_cut);
  EXPECT_EQ(out.all[1].preview, std::string(30, ' ') + "needle");  // the CR is dropped
  // 41 bytes before the match: the window would start inside "é", so it moves back to it.
  EXPECT_FALSE(out.all[2].preview_cut);
  EXPECT_EQ(out.all[2].col, 40u);
}

TEST_F(FolderSearch, MultiLineMatchesAndBinaryFiles) {
  put("t/m.txt", "zero\none two\nthree\nfour five\nsix\n");
  SearchQuery q = literal("two\\nthree\\nfour");
  q.is_regex = true;
  q.multiline = true;
  auto r = run(q);
  ASSERT_TRUE(r) << r.message();
  ASSERT_EQ(out.all.size(), 1u);
  EXPECT_EQ(out.all[0].line, 2u);
  EXPECT_EQ(out.all[0].col, 4u);
  // Counted from two to four with both line feeds: 4 + 6 + 4. The preview shows just the first
  // line of the match.
  EXPECT_EQ(out.all[0].len, 14u);
  EXPECT_EQ(out.all[0].preview, "one two");

  out.all.clear();
  std::string bin = "hit\n" + std::string("\0", 1) + "hit\n";
  put("t/bin.dat", bin);
  put("t/m.txt", "hit\nhit\n");
  SearchQuery line_mode = literal("hit");
  r = run(line_mode);
  EXPECT_EQ(r->matches, 3u);  // the binary file stops at its NUL
  out.all.clear();
  SearchQuery whole = literal("h\\s*it");
  whole.is_regex = true;
  whole.multiline = true;
  r = run(whole);
  EXPECT_EQ(r->matches, 2u);  // and is skipped whole in multi-line mode
}

TEST_F(FolderSearch, InLineModeTheTextEndsAtTheLineWithTheFirstNul) {
  const std::string nul(1, '\0');
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "hit\n";  // past the first 64 KiB read
  std::vector<std::uint64_t> all_lines(20000);
  for (std::uint64_t i = 0; i < all_lines.size(); ++i) all_lines[i] = i + 1;
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::uint64_t> lines;
  };
  const Case cases[] = {
      {"on a match's line", "hit\nhit" + nul + "x\nhit\n", {1}},
      {"on a line between matches", "hit\na" + nul + "\nhit\n", {1}},
      {"on the last line, without a line feed", "hit\nhit" + nul, {1}},
      {"after many lines", many + nul + "\nhit\n", all_lines},
      {"inside a line longer than the buffer", std::string(200000, 'x') + nul + "\nhit\nhit\n", {}},
      {"nowhere", "a\nhit\nb\nhit", {2, 4}},
  };
  SearchQuery literal_mode = literal("hit");
  SearchQuery per_line = literal("hit\\s?");  // may reach a line feed: each line is searched alone
  per_line.is_regex = true;
  for (const SearchQuery* q : {&literal_mode, &per_line}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " / " + q->pattern);
      fs::remove_all(dir / "t");
      put("t/f.dat", c.text);
      out.all.clear();
      auto r = run(*q);
      ASSERT_TRUE(r) << r.message();
      std::vector<std::uint64_t> got;
      for (const auto& m : out.all) got.push_back(m.line);
      EXPECT_EQ(got, c.lines);
    }
  }
}

TEST_F(FolderSearch, MultiLineModeHasASizeLimit) {
  fs::path big = put("t/big.txt", "one\ntwo\n");
  SearchQuery q = literal("one\\s");
  q.is_regex = true;
  auto matcher = build_search_matcher(q);
  ASSERT_TRUE(matcher);
  query::MatchScratch scratch(*matcher->regex);
  struct Blocks : BlockSink {
    Result<bool> block(const std::uint8_t* b, std::size_t n, std::uint64_t line, std::size_t) override {
      seen.emplace_back(std::string(reinterpret_cast<const char*>(b), n), line);
      return true;
    }
    std::vector<std::pair<std::string, std::uint64_t>> seen;
  } blocks;
  // The last field is the size limit: 4 bytes against a file of 8. search_file is called directly
  // because run() has no way to set it.
  FileSearch how{&*matcher, &scratch, true, nullptr, 4};
  // Past the limit the file is searched line by line, and the caller learns it.
  auto outcome = search_file(big.string(), how, blocks);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->too_large_for_multiline);
  ASSERT_EQ(blocks.seen.size(), 0u);  // "one" alone has no white space after it
  // Under the usual limit the file is searched as one text, so the white space may be the line
  // feed, and the block handed over includes it.
  how.whole_file_limit = kWholeFileLimit;
  outcome = search_file(big.string(), how, blocks);
  EXPECT_FALSE(outcome->too_large_for_multiline);
  ASSERT_EQ(blocks.seen.size(), 1u);
  EXPECT_EQ(blocks.seen[0].first, "one\n");
}

TEST_F(FolderSearch, ARunawayPatternEndsItsFileOnly) {
  put("t/a.txt", std::string(40, 'x') + "\n");
  put("t/b.txt", "xxy\n");
  // Without a y, a run of x can be split between the two x+ and the outer group in exponentially
  // many ways, which makes a.txt a hard case for a backtracking matcher. Whatever becomes of it,
  // both files count as searched and b.txt keeps its match.
  SearchQuery q = literal("(x+x+)+y");
  q.is_regex = true;
  auto r = run(q);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files_searched, 2u);
  EXPECT_EQ(paths(), (std::vector<std::string>{"b.txt"}));
}

TEST_F(FolderSearch, FilesThatVanishOrChangeDuringASearchArePassedOverOrReadAsTheyAreNow) {
  // 400 files of one match each: when the first batch of 200 leaves, the files not yet
  // searched are removed, or emptied, or grown, under the running search.
  for (const char* change : {"removed", "emptied", "grown"}) {
    SCOPED_TRACE(change);
    fs::remove_all(dir / "t");
    std::vector<fs::path> files;
    for (int i = 0; i < 400; ++i) files.push_back(put("t/f" + std::to_string(1000 + i) + ".txt", "a hit\n"));
    out.all.clear();
    std::set<std::string> seen_before;
    bool changed = false;
    out.on_batch = [&] {
      if (changed) return;
      changed = true;
      for (const auto& m : out.all) seen_before.insert(*m.path);
      for (const auto& f : files) {
        if (seen_before.count(f.string())) continue;
        if (std::string(change) == "removed") fs::remove(f);
        else if (std::string(change) == "emptied") testing::write_file(f, "");
        else testing::write_file(f, "a hit\nanother hit\n");
      }
    };
    auto r = run(literal("hit"));
    // The callback refers to locals of this loop pass and must not outlive them.
    out.on_batch = nullptr;
    ASSERT_TRUE(r) << r.message();
    ASSERT_TRUE(changed);
    // Each file in the first batch had one match, so the number of paths seen is also the number
    // of matches that came before the change.
    const std::size_t after = out.all.size() - seen_before.size();
    const std::size_t rest = 400 - seen_before.size();
    if (std::string(change) == "grown") EXPECT_EQ(after, 2 * rest);
    else EXPECT_EQ(after, 0u);
    EXPECT_EQ(r->matches, out.all.size());
  }
}

TEST_F(FolderSearch, CancellationIsSeenInsideAFile) {
  std::string big;
  // 6.4 million bytes, 16 a line. The flag is set with the first batch, so fewer than 100000 of
  // the 400000 matches shows that it is looked at within the file and not just between files.
  for (int i = 0; i < 400000; ++i) big += "line with a hit\n";
  put("t/big.txt", big);
  put("t/z/other.txt", "hit\n");
  out.on_batch = [&] { cancel->store(true); };
  auto r = run(literal("hit"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  EXPECT_LT(r->matches, 100000u);

  cancel->store(false);
  out.on_batch = nullptr;
  out.all.clear();
  cancel->store(true);
  r = run(literal("hit"));
  EXPECT_TRUE(r->cancelled);
  EXPECT_EQ(r->files_searched, 0u);
}

}  // namespace
}  // namespace ombrix::search
