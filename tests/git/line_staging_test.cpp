/*
 * Checks how picked lines of a diff are staged, discarded or unstaged, first on the pure text
 * steps and then on real git repositories. The pure tests cover text fingerprints, splitting text
 * into lines, merging picks into one list of lines and writing such a list as a patch. The
 * repository tests mostly go through git_apply_lines, then compare the index and the working tree
 * with the wanted texts, or with a Snapshot taken before a refusal. Picks are a 1-based start and
 * a count on the old side, then the same on the new side. A final line feed leaves one more, empty
 * piece, which picks can name too.
 */
#include "git/line_staging.h"

#include <functional>

#include <gtest/gtest.h>

#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// Right for ASCII only: a byte followed by a zero high byte is then its UTF-16 unit, so "a"
// becomes 61 00. The bytes of a longer UTF-8 sequence would turn into separate, wrong units.
std::string u16le_with_bom(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// ---- The pure pieces -------------------------------------------------------------------

TEST(TextFingerprintTest, CountsUtf16UnitsAndHashesThem) {
  // The expected text starts with the number of UTF-16 units, so the four UTF-8 bytes of the emoji
  // count as 2.
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "0:811c9dc5:1505"},
      {"abc", "3:1a47e90b:b885c8b"},
      // Both hashes run over whole 16-bit units, not bytes: "é" is one unit 0xE9.
      {"\xC3\xA9", "1:6c0b6c44:2b68e"},
      // A character above U+FFFF is its two surrogates, high first.
      {"\xF0\x9F\x98\x80", "2:cb31c4b8:762822"},
      // An ill-formed byte counts as the one U+FFFD the page sees.
      {"a\xFF", "2:d1362b03:5a76c3"},
      {"\xEF\xBF\xBD", "1:77ae9e28:3b5a2"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_fingerprint(c.text), c.expected) << c.text;
  // A match therefore does not prove equal bytes: a stray 0xFF and a real U+FFFD give the same
  // fingerprint, because they look the same once decoded.
  EXPECT_EQ(text_fingerprint("a\xFF"), text_fingerprint("a\xEF\xBF\xBD"));
}

TEST(LineBreaksTest, NormalizeCountAndSplit) {
  // CRLF is one break and a lone CR is one too. The tail "\n\r\r\n" is LF, CR, CRLF, hence three
  // line feeds after "c".
  EXPECT_EQ(normalize_line_breaks("a\r\nb\rc\n\r\r\n"), "a\nb\nc\n\n\n");
  // Lines are line feeds plus one, so the empty text still has one line, and split_at_newlines
  // gives the same number of pieces.
  EXPECT_EQ(count_lines(""), 1u);
  EXPECT_EQ(count_lines("a\n"), 2u);
  EXPECT_EQ(split_at_newlines("a\nb\n"), (std::vector<std::string_view>{"a", "b", ""}));
  EXPECT_EQ(split_at_newlines(""), (std::vector<std::string_view>{""}));
  // Splitting cuts at line feeds only and leaves the CR on its piece; a caller that wants clean
  // lines has to normalize first.
  EXPECT_EQ(split_at_newlines("a\r\nb"), (std::vector<std::string_view>{"a\r", "b"}));
}

TEST(MergePickedLinesTest, RefusesPicksOutsideOrOutOfOrder) {
  // The base has four pieces and the other side three, counting the empty one after the final line
  // feed. These counts are the bounds for the picks below.
  const std::vector<std::string_view> base = {"a", "b", "c", ""}, other = {"a", "x", ""};
  const std::vector<std::vector<LinePick>> bad = {
      {{0, 1, 1, 1}},                // a start of 0
      {{1, 1, 0, 1}},
      {{3, 1, 2, 1}, {1, 1, 1, 1}},  // descending
      {{2, 2, 2, 1}, {3, 1, 2, 1}},  // overlapping
      {{4, 2, 1, 1}},                // past the base's last piece
      {{1, 1, 3, 2}},                // past the other side's last piece
      {{2, UINT64_MAX, 1, 1}},       // counts that would wrap a sum
      {{UINT64_MAX, 0, 1, 1}},
  };
  // A start may be one past the last piece only with a count of 0. {4, 2, ...} would need piece 5
  // of four, and 2 + UINT64_MAX wraps to 1, so a plain check of the sum would let it through.
  for (const auto& picks : bad) {
    auto merged = merge_picked_lines(base, other, picks);
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.message(), "ombrix-stale: a line range is outside the file");
  }
  // The first pick swaps "b" for "x". The second takes nothing from the base, since 5 is just past
  // its four pieces, and adds the other side's third piece, the empty one, at the end.
  auto merged = merge_picked_lines(base, other, {{2, 1, 2, 1}, {5, 0, 3, 1}});
  ASSERT_TRUE(merged) << merged.message();
  std::string shape;
  // One mark and the bytes per line, closed by "|", so an empty context line shows as " |" and an
  // empty added line as "+|".
  for (const auto& l : *merged) shape += (l.kind == LineKind::Context ? ' ' : l.kind == LineKind::Removed ? '-' : '+') + std::string(l.bytes) + "|";
  EXPECT_EQ(shape, " a|-b|+x| c| |+|");
}

TEST(WriteLinePatchTest, WritesTheUnifiedDiffOfThePickedLines) {
  using K = LineKind;
  // The lines are pieces, so a last empty piece stands for a final line feed and is not written as
  // a line. Without it the side ends unterminated: in the first case the old text is "a\nb" and
  // the new one "a\nb\nc". Line "b" gains a line feed, so it is written as removed and added again
  // although its piece is context.
  struct Case {
    const char* name;
    std::string rel;
    std::vector<PatchLine> lines;
    std::string expected;
  };
  const Case cases[] = {
      {"a line added after a last line without a line feed",
       "f.txt",
       {{K::Context, "a"}, {K::Context, "b"}, {K::Added, "c"}},
       "diff --git a/f.txt b/f.txt\n--- a/f.txt\n+++ b/f.txt\n@@ -1,2 +1,3 @@\n a\n-b\n\\ No newline at end of "
       "file\n+b\n+c\n\\ No newline at end of file\n"},
      {"a space in the name ends the file lines with a TAB",
       "my file.txt",
       {{K::Removed, "x"}, {K::Added, "y"}, {K::Context, ""}},
       "diff --git a/my file.txt b/my file.txt\n--- a/my file.txt\t\n+++ b/my file.txt\t\n@@ -1,1 +1,1 @@\n-x\n+y\n"},
      {"an empty file gains a line",
       "e",
       {{K::Removed, ""}, {K::Added, "abc"}},
       "diff --git a/e b/e\n--- a/e\n+++ b/e\n@@ -0,0 +1,1 @@\n+abc\n\\ No newline at end of file\n"},
      {"removed lines come before added ones in each run",
       "r",
       {{K::Added, "1"}, {K::Removed, "a"}, {K::Added, "2"}, {K::Context, "z"}, {K::Context, ""}},
       "diff --git a/r b/r\n--- a/r\n+++ b/r\n@@ -1,2 +1,3 @@\n-a\n+1\n+2\n z\n"},
  };
  for (const auto& c : cases) {
    auto patch = write_line_patch(c.rel, c.lines);
    ASSERT_TRUE(patch) << c.name;
    EXPECT_EQ(*patch, c.expected) << c.name;
  }
  // With no added or removed line there is no patch to write, and the result is empty instead of a
  // patch without hunks.
  EXPECT_FALSE(write_line_patch("n", {{K::Context, "a"}, {K::Context, ""}}));
}

TEST(WriteLinePatchTest, ChangesUpToSixLinesApartShareAHunk) {
  auto lines_with_gap = [](int gap) {
    // Static, so the strings still exist after the return for lines that only refer to them. The
    // next call replaces them, so one result has to be used up before another is asked for.
    static std::vector<std::string> store;
    store.clear();
    // Filled completely before the lines are built, because a growing vector moves its strings and
    // would leave earlier references dangling.
    for (int i = 0; i < 40; ++i) store.push_back("l" + std::to_string(i));
    std::vector<PatchLine> lines;
    for (int i = 0; i < 40; ++i) {
      // Entries 10 and 11 + gap are the added ones, which leaves exactly `gap` context lines
      // between them.
      LineKind k = i == 10 || i == 11 + gap ? LineKind::Added : LineKind::Context;
      lines.push_back({k, store[static_cast<std::size_t>(i)]});
    }
    lines.push_back({LineKind::Context, ""});
    return lines;
  };
  auto hunks = [](const std::string& patch) {
    std::string heads;
    // Looks for "@@" at the start of a line only, so the same characters inside a content line are
    // not taken for a header. The step past each hit keeps the search from finding it again.
    for (std::size_t at = 0; (at = patch.find("\n@@", at)) != std::string::npos; ++at)
      heads += patch.substr(at + 1, patch.find('\n', at + 1) - at - 1) + "|";
    return heads;
  };
  // Context lines 0-9, 12-... with two added lines at entries 10 and 11 + gap.
  EXPECT_EQ(hunks(*write_line_patch("f", lines_with_gap(6))), "@@ -8,12 +8,14 @@|");
  EXPECT_EQ(hunks(*write_line_patch("f", lines_with_gap(7))), "@@ -8,6 +8,7 @@|@@ -15,6 +16,7 @@|");
}

// ---- The command on real repositories ---------------------------------------------------

// The index file and a working-tree file as bytes: what a refusal must leave alone.
struct Snapshot {
  // The raw file, which is stricter than comparing entries: a git command that merely refreshed
  // the file stats stored in the index would show up as a change.
  std::string index;
  std::string file;
  bool operator==(const Snapshot&) const = default;
};

class LineStagingTest : public ::testing::Test {
 protected:
  // Has to stay before `repo`, whose path is taken from it: members are built in this order and
  // destroyed in reverse.
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  Snapshot snapshot(std::string_view rel) const {
    // A missing file gets a marker of its own, so it compares unequal to an empty one.
    return {repo.read(".git/index"), repo.exists(rel) ? repo.read(rel) : std::string("<none>")};
  }

  // The command as the page sends it: the fingerprints of the texts it showed.
  Status apply(std::string_view rel, std::string_view mode, std::vector<LinePick> picks, std::string_view left,
               std::string_view right, std::optional<std::string> orig = std::nullopt,
               std::optional<std::string> encoding = std::nullopt) {
    // Taken from the texts the caller passes, not from the repository, so a test can pose as a
    // page that shows an outdated text.
    ExpectedTexts expect{text_fingerprint(left), text_fingerprint(right), std::move(encoding)};
    if (orig) orig = repo.path(*orig);
    return git_apply_lines(repo.root(), repo.path(rel), mode, picks, expect, orig);
  }
};

// The left text is the index and the right one the working tree for "stage" and "discard"; for
// "unstage" they are HEAD and the index. Staging and unstaging must leave the file on disk as it
// was, and discarding must leave the index.
TEST_F(LineStagingTest, StagesDiscardsAndUnstagesPickedLines) {
  struct Case {
    const char* name;
    std::string rel;
    std::string head;                        // committed (after the attributes below)
    std::string staged;                      // index before, when it differs from HEAD
    std::string worktree;                    // the file on disk before
    std::string mode;
    std::vector<LinePick> picks;
    std::string left_shown, right_shown;     // the texts the page showed
    std::string want_index, want_worktree;   // afterwards
    // With eol=crlf git keeps LF in the index and CRLF on disk. The shown texts have LF on both
    // sides, while want_worktree expects the CRLF to be back on disk.
    std::string attributes = "";
  };
  const Case cases[] = {
      {"one added line of three is staged", "a.txt", "a\nb\n", "", "a\nx\ny\nz\nb\n", "stage", {{2, 0, 3, 1}},
       "a\nb\n", "a\nx\ny\nz\nb\n", "a\ny\nb\n", "a\nx\ny\nz\nb\n"},
      {"a whole change of two is staged", "a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "",
       "1\nB\n3\n4\n5\n6\n7\n8\nI\n10\n", "stage", {{9, 1, 9, 1}}, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
       "1\nB\n3\n4\n5\n6\n7\n8\nI\n10\n", "1\n2\n3\n4\n5\n6\n7\n8\nI\n10\n", "1\nB\n3\n4\n5\n6\n7\n8\nI\n10\n"},
      {"a line after a last line without a line feed", "a.txt", "a\nb", "", "a\nb\nc", "stage", {{3, 0, 3, 1}},
       "a\nb", "a\nb\nc", "a\nb\nc", "a\nb\nc"},
      {"an empty file gains its first line", "e.txt", "", "", "abc", "stage", {{1, 1, 1, 1}}, "", "abc", "abc",
       "abc"},
      {"a space in the name", "my file.txt", "a\nb\n", "", "a\nB\n", "stage", {{2, 1, 2, 1}}, "a\nb\n", "a\nB\n",
       "a\nB\n", "a\nB\n"},
      {"CRLF on disk, LF in the index, by eol=crlf", "w.txt", "a\r\nb\r\n", "", "a\r\nX\r\nb\r\nY\r\n", "stage",
       {{2, 0, 2, 1}}, "a\nb\n", "a\nX\nb\nY\n", "a\nX\nb\n", "a\r\nX\r\nb\r\nY\r\n", "*.txt eol=crlf\n"},
      {"one changed line is discarded, the other kept", "a.txt", "a\nb\nc\nd\n", "", "a\nB\nc\nD\n", "discard",
       {{2, 1, 2, 1}}, "a\nb\nc\nd\n", "a\nB\nc\nD\n", "a\nb\nc\nd\n", "a\nb\nc\nD\n"},
      {"an added line is discarded from a file without a final line feed", "a.txt", "a\nb", "", "a\nb\nc",
       "discard", {{3, 0, 3, 1}}, "a\nb", "a\nb\nc", "a\nb", "a\nb"},
      {"discarding on a CRLF file by eol=crlf writes CRLF back", "w.txt", "a\r\nb\r\n", "", "a\r\nX\r\nb\r\nY\r\n",
       "discard", {{3, 0, 4, 1}}, "a\nb\n", "a\nX\nb\nY\n", "a\nb\n", "a\r\nX\r\nb\r\n", "*.txt eol=crlf\n"},
      {"one staged line is unstaged", "a.txt", "a\nb\nc\n", "a\nB\nc\nD\n", "a\nB\nc\nD\n", "unstage",
       {{4, 0, 4, 1}}, "a\nb\nc\n", "a\nB\nc\nD\n", "a\nB\nc\n", "a\nB\nc\nD\n"},
      {"an empty file's staged line is unstaged", "e.txt", "", "abc", "abc", "unstage", {{1, 1, 1, 1}}, "", "abc",
       "", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case, so neither the attributes nor the index of one case reach
    // the next.
    GitSandbox box;
    TempRepo r(box.path() / "r");
    // Has to be there before the file is first added, since git converts line ends at that moment.
    if (!c.attributes.empty()) r.write(".gitattributes", c.attributes);
    r.write(c.rel, c.head);
    r.commit_all("base");
    // An empty `staged` means the index stays as committed, so this table cannot describe an index
    // emptied after the commit.
    if (!c.staged.empty()) {
      r.write(c.rel, c.staged);
      r.git({"add", "--", c.rel});
    }
    // Written after the add, so that what differs from `staged` stays out of the index.
    r.write(c.rel, c.worktree);
    ExpectedTexts expect{text_fingerprint(c.left_shown), text_fingerprint(c.right_shown), std::nullopt};
    auto done = git_apply_lines(r.root(), r.path(c.rel), c.mode, c.picks, expect, std::nullopt);
    ASSERT_TRUE(done) << done.message();
    EXPECT_EQ(r.staged(c.rel), c.want_index);
    EXPECT_EQ(r.read(c.rel), c.want_worktree);
  }
}

TEST_F(LineStagingTest, UnstagingLinesOfAStagedRenamePatchesTheNewPath) {
  repo.write("old.txt", "a\nb\nc\n");
  repo.commit_all("base");
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("new.txt", "a\nB\nc\nd\n");
  repo.git({"add", "new.txt"});
  ASSERT_TRUE(apply("new.txt", "unstage", {{2, 1, 2, 1}}, "a\nb\nc\n", "a\nB\nc\nd\n", "old.txt"));
  EXPECT_EQ(repo.staged("new.txt"), "a\nb\nc\nd\n");
  EXPECT_EQ(repo.read("new.txt"), "a\nB\nc\nd\n");
  std::string renamed = repo.git({"diff", "--cached", "--name-status", "-M"});
  // Only the letter is checked, because git puts a similarity score after it.
  EXPECT_EQ(renamed.front(), 'R') << renamed;
  EXPECT_NE(renamed.find("\told.txt\tnew.txt\n"), std::string::npos) << renamed;
}

TEST_F(LineStagingTest, UnstagingEveryLineOfANewFileLeavesItUntracked) {
  repo.write("a.txt", "a\n");
  repo.commit_all("base");
  repo.write("new.txt", "x\ny\n");
  repo.git({"add", "new.txt"});
  // Part of it: a patch.
  ASSERT_TRUE(apply("new.txt", "unstage", {{1, 0, 2, 1}}, "", "x\ny\n"));
  EXPECT_EQ(repo.staged("new.txt"), "x\n");
  // The rest: the whole file leaves the index.
  ASSERT_TRUE(apply("new.txt", "unstage", {{1, 0, 1, 1}}, "", "x\n"));
  // Untracked means that the entry itself is gone. An empty file left in the index would show as
  // added instead.
  EXPECT_EQ(repo.short_status(), "?? new.txt|");
  EXPECT_EQ(repo.read("new.txt"), "x\ny\n");
}

TEST_F(LineStagingTest, PicksThatChangeNothingAndEmptyPickListsAnswerNull) {
  repo.write("a.txt", "a\nb\n");
  repo.commit_all("base");
  repo.write("a.txt", "a\nB\n");
  Snapshot before = snapshot("a.txt");
  // Ranges without lines.
  EXPECT_TRUE(apply("a.txt", "stage", {{1, 0, 1, 0}, {2, 0, 2, 0}}, "a\nb\n", "a\nB\n"));
  EXPECT_EQ(snapshot("a.txt"), before);
  // Line 1 is the same on both sides.
  EXPECT_TRUE(apply("a.txt", "stage", {{1, 1, 1, 1}}, "a\nb\n", "a\nB\n"));
  EXPECT_EQ(repo.staged("a.txt"), "a\nb\n");
  EXPECT_EQ(repo.read("a.txt"), "a\nB\n");
  // No git process runs for an empty list, whatever the mode says.
  sandbox.env().set("PATH", (sandbox.path() / "nothing").string());
  // Succeeds although the mode is unknown and the fingerprints of two empty texts do not fit the
  // file, so the empty list is answered before either is checked.
  EXPECT_TRUE(apply("a.txt", "no such mode", {}, "", ""));
}

TEST_F(LineStagingTest, RefusalsLeaveIndexAndWorkingTreeAlone) {
  repo.write("a.txt", "a\nb\nc\n");
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  repo.write("bin.dat", std::string("x\0y\nz\n", 6));
  repo.write("u16.txt", u16le_with_bom("a\nb\n"));
  repo.write("cr.txt", "a\nb\n");
  repo.write("tab\tname.txt", "a\n");
  repo.commit_all("base");
  repo.write("a.txt", "a\nB\nc\n");
  repo.write("bin.dat", std::string("x\0y\nZ\n", 6));
  repo.write("u16.txt", u16le_with_bom("a\nB\n"));
  // Git sees two lines here, but the page shows three because a lone CR becomes a break. The same
  // line number would mean different lines on the two sides.
  repo.write("cr.txt", "a\rx\nb\n");
  repo.write("tab\tname.txt", "b\n");
  repo.write("untracked.txt", "u\n");
  // Replaces the last four characters of the root, so it depends on the repository folder being
  // called "repo".
  const std::string wrong_case = repo.root().substr(0, repo.root().size() - 4) + "REPO/a.txt";

  struct Case {
    const char* name;
    std::string rel;  // the file whose bytes are checked afterwards
    std::function<Status()> run;
    std::string expected;
  };
  const std::string a_left = "a\nb\nc\n", a_right = "a\nB\nc\n";
  // A valid pick for a.txt, "b" against "B", so the refusals that use it on that file come from
  // something other than the range.
  const std::vector<LinePick> line2 = {{2, 1, 2, 1}};
  // The cases with an outside path pass empty expected texts and still get the path message, so
  // paths are checked before fingerprints. In "a pick past the last line" the left text has four
  // pieces; start 5 with a count of 1 asks for a fifth.
  const Case cases[] = {
      {"a path outside the repository", "a.txt",
       [&] { return git_apply_lines(repo.root(), "/etc/passwd", "stage", line2, {}, std::nullopt); },
       "/etc/passwd is not inside the repository " + repo.root()},
      {"a path that differs in case only", "a.txt",
       [&] { return git_apply_lines(repo.root(), wrong_case, "stage", line2, {}, std::nullopt); },
       wrong_case + " is not inside the repository " + repo.root()},
      {"a former path outside the repository", "a.txt",
       [&] {
         return git_apply_lines(repo.root(), repo.path("a.txt"), "unstage", line2, {}, std::string("/tmp/x.txt"));
       },
       "/tmp/x.txt is not inside the repository " + repo.root()},
      {"an unknown mode", "a.txt", [&] { return apply("a.txt", "stash", line2, a_left, a_right); },
       "unknown mode stash"},
      {"the file changed on disk since it was shown", "a.txt",
       [&] { return apply("a.txt", "stage", line2, a_left, "a\nB\nc\nd\n"); },
       "ombrix-stale: the file or the index changed"},
      {"the index changed since it was shown", "a.txt",
       [&] { return apply("a.txt", "discard", line2, "a\nb\n", a_right); },
       "ombrix-stale: the file or the index changed"},
      {"the encoding the editor names decodes differently", "a.txt",
       [&] { return apply("a.txt", "stage", line2, a_left, a_right, std::nullopt, std::string("UTF-16LE")); },
       "ombrix-stale: the file or the index changed"},
      {"an untracked file is not in the index", "untracked.txt",
       [&] { return apply("untracked.txt", "stage", {{1, 0, 1, 1}}, "", "u\n"); },
       "ombrix-stale: the file is not in the index"},
      {"an unstaged file is no longer staged", "untracked.txt",
       [&] { return apply("untracked.txt", "unstage", {{1, 0, 1, 1}}, "", "u\n"); },
       "ombrix-stale: the file is no longer staged"},
      {"picks in descending order", "a.txt",
       [&] { return apply("a.txt", "stage", {{3, 1, 3, 1}, {2, 1, 2, 1}}, a_left, a_right); },
       "ombrix-stale: a line range is outside the file"},
      {"a pick starting at 0", "a.txt", [&] { return apply("a.txt", "discard", {{0, 1, 0, 1}}, a_left, a_right); },
       "ombrix-stale: a line range is outside the file"},
      {"a pick past the last line", "a.txt", [&] { return apply("a.txt", "stage", {{5, 1, 4, 1}}, a_left, a_right); },
       "ombrix-stale: a line range is outside the file"},
      {"a binary file", "bin.dat",
       [&] { return apply("bin.dat", "stage", line2, std::string("x\0y\nz\n", 6), std::string("x\0y\nZ\n", 6)); },
       std::string(kBinaryRefusal)},
      {"UTF-16 text", "u16.txt", [&] { return apply("u16.txt", "stage", line2, "a\nb\n", "a\nB\n"); },
       std::string(kBinaryRefusal)},
      {"a lone carriage return", "cr.txt", [&] { return apply("cr.txt", "stage", line2, "a\nb\n", "a\nx\nb\n"); },
       std::string(kLineEndingRefusal)},
      {"a TAB in the name", "tab\tname.txt", [&] { return apply("tab\tname.txt", "stage", {{1, 1, 1, 1}}, "a\n", "b\n"); },
       std::string(kOddNameRefusal)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case because they all share one repository; a case that did write
    // something is then the one that fails.
    Snapshot before = snapshot(c.rel);
    Status done = c.run();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.message(), c.expected);
    EXPECT_EQ(snapshot(c.rel), before);
  }
}

TEST_F(LineStagingTest, AVanishedFileIsStale) {
  repo.write("a.txt", "a\nb\n");
  repo.commit_all("base");
  repo.remove("a.txt");
  Snapshot before = snapshot("a.txt");
  // The right text is empty, as a page might show a deleted file, but a missing file is still
  // refused and not treated as an empty one. The snapshot also proves that it was not created
  // again.
  Status done = apply("a.txt", "discard", {{1, 1, 1, 0}}, "a\nb\n", "");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.message(), "ombrix-stale: the file is gone");
  EXPECT_EQ(snapshot("a.txt"), before);
}

// worktree_blob_via_diff is handed the index text and gives back the working-tree text. The text
// handed in must be what the index really holds, otherwise the changes would be laid over the
// wrong lines.
TEST_F(LineStagingTest, TheRebuiltWorkingTreeSideMustStartFromTheIndex) {
  repo.write("a.txt", "a\nb\n");
  repo.commit_all("base");
  repo.write("a.txt", "a\nB\n");
  auto rebuilt = worktree_blob_via_diff(repo.root(), "a.txt", "a\nb\n", 3);
  ASSERT_TRUE(rebuilt) << rebuilt.message();
  EXPECT_EQ(*rebuilt, "a\nB\n");
  auto moved = worktree_blob_via_diff(repo.root(), "a.txt", "a\nc\n", 3);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.message(), "ombrix-stale: the index changed");
  repo.write("a.txt", "a\nb\n");
  // With the file equal to the index there is no change to lay over, and the text handed in comes
  // back as it is.
  EXPECT_EQ(*worktree_blob_via_diff(repo.root(), "a.txt", "a\nb\n", 3), "a\nb\n");
}

TEST_F(LineStagingTest, ApplyIsCheckedBeforeItWrites) {
  repo.write("a.txt", "a\nb\n");
  repo.commit_all("base");
  Snapshot before = snapshot("a.txt");
  // A patch whose context does not match the index: the dry run fails and nothing is written.
  Status done = apply_patch_checked(repo.root(), {"--cached"},
                                    "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,2 +1,2 @@\n a\n-x\n+y\n");
  ASSERT_FALSE(done);
  // These are git's own words, searched for as a part because git adds the file name around them.
  // The check needs git's messages in English.
  EXPECT_NE(done.message().find("patch does not apply"), std::string::npos) << done.message();
  EXPECT_EQ(snapshot("a.txt"), before);
}

TEST_F(LineStagingTest, CommandOnTheWire) {
  repo.write("a.txt", "a\nb\n");
  repo.commit_all("base");
  repo.write("a.txt", "a\nB\n");
  testing::CommandHarness harness;
  Json picks = Json::array({Json{{"oldStart", 2}, {"oldCount", 1}, {"newStart", 2}, {"newCount", 1}}});
  // A null encoding, like the null `orig` below, stands for a value that is not given.
  Json expect = Json{{"left", text_fingerprint("a\nb\n")}, {"right", text_fingerprint("a\nB\n")}, {"encoding", nullptr}};
  auto reply = harness.call("git_apply_lines", Json{{"root", repo.root()},
                                                    {"path", repo.path("a.txt")},
                                                    {"mode", "stage"},
                                                    {"picks", picks},
                                                    {"expect", expect},
                                                    {"orig", nullptr}});
  // Success has no result to report, so the reply is JSON null.
  EXPECT_EQ(testing::json_of(reply), nullptr) << testing::error_of(reply);
  EXPECT_EQ(repo.staged("a.txt"), "a\nB\n");
  // A negative start is bad input, named by its argument.
  picks[0]["oldStart"] = -1;
  // The starts are unsigned, so -1 has to be refused while the arguments are read, before it can
  // wrap to a huge number. The index already holds "B" by now, which makes `expect` stale too, yet
  // the error names `picks`: reading the arguments comes first. `orig` is left out altogether
  // here.
  std::string err = testing::error_of(harness.call(
      "git_apply_lines",
      Json{{"root", repo.root()}, {"path", repo.path("a.txt")}, {"mode", "stage"}, {"picks", picks}, {"expect", expect}}));
  EXPECT_NE(err.find("`picks`"), std::string::npos) << err;
}

}  // namespace
}  // namespace ombrix::git
