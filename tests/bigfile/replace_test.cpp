// Replace All through the command bridge and on each of its paths, which must write the
// same bytes; working copies and what a failure or a cancel leaves behind.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <future>
#include <random>

#include "bigfile/edit.h"
#include "bigfile/open.h"
#include "bigfile/search/replace_all.h"
#include "bigfile/working_copy.h"
#include "bigfile_support.h"
#include "support/scratch.h"

namespace ombrix::bigfile {
namespace {

using testing::Fixture;
using testing::IndexGate;
using testing::TempDir;
using testing::small_chunks;
using testing::sequential_only;
using testing::text_of;


// Counts the direct entries of a folder. A missing folder makes directory_iterator throw, so a
// zero also shows that the folder exists.
std::size_t files_in(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

struct ReplaceFixture : ::testing::Test {
  // Members are destroyed in reverse order: f goes first, while the environment variable and the
  // scratch folder are still in place for the documents it holds.
  TempDir dir;
  ombrix::testing::ScopedEnv env;
  std::filesystem::path temp;
  Fixture f;
  int files = 0;
  ReplaceFixture() {
    temp = dir / "tmp";
    std::filesystem::create_directory(temp);
    // Replace All through the bridge puts its working copies below TMPDIR; pointing it into the
    // test's own folder lets files_in look for leftovers without meeting those of other programs.
    env.set("TMPDIR", temp.string());
  }
  // The per-user folder inside TMPDIR, named after the real user id.
  std::filesystem::path private_temp() const { return temp / ("ombrix-" + std::to_string(::getuid())); }
  // The counter gives each document its own file, so one test can open several; the first is doc1.
  rpc::Id open(const std::string& bytes) { return f.open_indexed(dir.write("doc" + std::to_string(++files), bytes)); }
  static Json query(const std::string& pattern, bool regex = false) {
    return {{"pattern", pattern}, {"isRegex", regex}, {"caseSensitive", true}, {"wholeWord", false}, {"dotAll", false}};
  }
  // Goes through the command bridge and answers the number of replacements, not of lines: "a-b
  // a-b" counts as 2.
  Json replace(rpc::Id id, Json q, const std::string& with) {
    return f.ok("big_replace_all", {{"id", id}, {"query", std::move(q)}, {"replacement", with}});
  }
  // replace_all directly; answers the document's text afterwards.
  std::string run(rpc::Id id, const BigSearchArgs& q, const std::string& with, const ScanSettings& s,
                  bool* parallel = nullptr) {
    // The guard is held from the replacement to the end of the read, so the text returned is the
    // one this call produced.
    auto doc = f.doc(id);
    auto guard = write_doc(*doc);
    auto r = replace_all(guard, q, with, CancelToken(), s, dir / "tmp");
    EXPECT_TRUE(r) << r.message();
    if (parallel && r) *parallel = r->parallel;
    // Sized for the whole document, then cut to what read_text delivered: a short read shows up as
    // a shorter text and not as trailing zero bytes.
    std::string out(doc_size(*doc), '\0');
    out.resize(read_text(*doc, 0, out.data(), out.size()));
    return out;
  }
};

// The same search as query(), in the form replace_all takes directly. Preserving case goes with
// matching any case, so preserve turns case_sensitive off.
BigSearchArgs args(const std::string& pattern, bool regex = false, bool preserve = false) {
  BigSearchArgs a;
  a.pattern = pattern;
  a.is_regex = regex;
  a.case_sensitive = !preserve;
  a.preserve_case = preserve;
  return a;
}

TEST_F(ReplaceFixture, NoMatchChangesNothing) {
  rpc::Id id = open("one\ntwo\n");
  // Gives the history one step, which a replacement that rebuilt the document for nothing would
  // lose.
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "uno"}});
  EXPECT_EQ(replace(id, query("zzz"), "x"), 0);
  Json info = f.ok("big_undo", {{"id", id}});  // the history is still there
  EXPECT_EQ(info["dirty"], false);
  EXPECT_EQ(text_of(f, id), "one\ntwo\n");
  EXPECT_EQ(files_in(private_temp()), 0u);
}

TEST_F(ReplaceFixture, LiteralAndTemplateReplacements) {
  rpc::Id id = open("a-b a-b\nc-d\n");
  // A literal search puts the replacement in as it stands, so "$&" is not expanded to the match.
  EXPECT_EQ(replace(id, query("a-b"), "$&"), 2);
  EXPECT_EQ(text_of(f, id), "$& $&\nc-d\n");
  Json info = f.ok("big_info", {{"id", id}});
  EXPECT_EQ(info["dirty"], true);
  f.wait_indexed(id);
  EXPECT_EQ(replace(id, query("(\\w)-(\\w)", true), "$2+$1"), 1);
  EXPECT_EQ(text_of(f, id), "$& $&\nd+c\n");
  EXPECT_EQ(f.ok("big_undo", {{"id", id}})["dirty"], true);  // nothing to undo: the history starts over
  f.wait_indexed(id);
  // Before and after reach to the line's ends only.
  EXPECT_EQ(replace(id, query("\\+", true), "[$`|$']"), 1);
  // In "d+c" the match is "+", with "d" before it and "c" after it; the template becomes "[d|c]"
  // and takes the place of the "+".
  EXPECT_EQ(text_of(f, id), "$& $&\nd[d|c]c\n");
}

TEST_F(ReplaceFixture, EditedDocumentsAreReplacedInTheirEditedText) {
  rpc::Id id = open("alpha\nbeta\ngamma\n");
  f.ok("big_replace_line", {{"id", id}, {"line", 1}, {"text", "BETA beta"}});
  EXPECT_EQ(replace(id, query("beta"), "b"), 1);
  EXPECT_EQ(text_of(f, id), "alpha\nBETA b\ngamma\n");
  auto doc = f.doc(id);
  auto guard = read_doc(*doc);
  // The replaced text becomes the new base: no edits lie over it and no history leads back, while
  // the working copy holds the bytes until a save.
  EXPECT_TRUE(is_unedited(*doc));
  EXPECT_TRUE(doc->undo.empty());
  EXPECT_TRUE(doc->working_copy);
}

TEST_F(ReplaceFixture, EmptyMatchesAtTheEnd) {
  rpc::Id id = open("ab\ncd");
  EXPECT_EQ(replace(id, query("$", true), "!"), 1);  // the end of the document is not replaced
  EXPECT_EQ(text_of(f, id), "ab!\ncd");
}

// Writes each unit low byte first and checks nothing, so an unpaired surrogate passes through
// unchanged.
std::string utf16le(const std::u16string& s, bool bom = true) {
  std::string out = bom ? "\xff\xfe" : "";
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}
std::string utf16be(const std::u16string& s) {
  std::string out = "\xfe\xff";
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

TEST_F(ReplaceFixture, Utf16LinesKeepTheirMarksAndBadLinesStayAsTheyWere) {
  std::u16string bad = u"cat ";
  bad.push_back(static_cast<char16_t>(0xD800));  // an unpaired surrogate
  rpc::Id id = open(utf16le(u"a cat\r\n" + bad + u"\r\nconcat\r\n"));
  // Three lines contain "cat", but the one with the unpaired surrogate is skipped whole, so the
  // count is 2.
  EXPECT_EQ(replace(id, query("cat"), "dög"), 2);
  EXPECT_EQ(text_of(f, id), utf16le(u"a dög\r\n" + bad + u"\r\ncondög\r\n"));
  f.wait_indexed(id);
  // Empty matches at the end of every line are replaced, the last line too.
  EXPECT_EQ(replace(id, query("$", true), "."), 3);
  // The third replacement is on the empty line after the last break, hence the "." at the very
  // end; the bad line gets none.
  EXPECT_EQ(text_of(f, id), utf16le(u"a dög.\r\n" + bad + u"\r\ncondög.\r\n.", true));
  rpc::Id be = open(utf16be(u"x1\ny2\n"));
  EXPECT_EQ(replace(be, query("\\d", true), "#"), 2);
  EXPECT_EQ(text_of(f, be), utf16be(u"x#\ny#\n"));
}

// Builds text that strains matching and chunk borders: words in mixed case, multi-byte characters,
// the invalid byte 0xFF, empty lines and, for about one line in fifty, 200 to 499 words.
std::string random_text(std::mt19937& rng, std::size_t lines, const std::string& eol) {
  static const char* words[] = {"ERROR", "Error", "error", "user", "timeout", "ß", "日本", "x", "", "a.b", "\xff", "$"};
  std::string t;
  for (std::size_t i = 0; i < lines; ++i) {
    std::size_t n = rng() % 9;
    if (rng() % 50 == 0) n = 200 + rng() % 300;
    for (std::size_t k = 0; k < n; ++k) {
      t += words[rng() % (sizeof words / sizeof *words)];
      // One word in three is joined to the next without a space, which makes word borders
      // irregular.
      t += rng() % 3 ? " " : "";
    }
    t += eol;
  }
  // About half of the texts end in a line without a break.
  if (rng() % 2) t += "tail error without break";
  return t;
}

TEST_F(ReplaceFixture, EveryPathWritesTheSameBytes) {
  // A fixed seed, so a failure comes back with the same text on the next run.
  std::mt19937 rng(11);
  struct Case {
    const char* pattern;
    bool regex, preserve;
    const char* with;
  } cases[] = {{"error", false, true, "fault"},    {"ERROR", false, false, "$&!"},     {"(\\w+) timeout", true, false, "$1<$`|$'>"},
               {"x*", true, false, "-"},          {"\\d+|ß", true, true, "SS$&"},   {"user", false, false, ""},
               {"^", true, false, ">"},           {"日本", false, false, "nihon"}};
  for (std::string eol : {"\n", "\r\n", "\r"}) {
    std::string text = random_text(rng, 300, eol);
    for (const auto& c : cases) {
      BigSearchArgs q = args(c.pattern, c.regex, c.preserve);
      std::string what = std::string(c.pattern) + " eol " + std::to_string(eol.size());
      bool parallel = false;
      // The sequential result is the reference for the other paths. Each run opens a fresh
      // document, because a replacement changes the one it is given.
      std::string seq = run(open(text), q, c.with, sequential_only(), &parallel);
      EXPECT_FALSE(parallel);
      std::string par = run(open(text), q, c.with, small_chunks(), &parallel);
      EXPECT_TRUE(parallel) << what;
      EXPECT_EQ(par, seq) << what;
      EXPECT_EQ(run(open(text), q, c.with, small_chunks(113, 1)), seq) << what;
      // The same text reached through an edit: the piece walk.
      rpc::Id edited = open("HEAD" + eol + text.substr(text.size() / 3));
      {
        // Replaces "HEAD" and its break, 4 + eol.size() bytes, with the missing first third, so
        // the document reads as text again but in more than one piece. The cut is made by bytes
        // and may fall inside a line or a character. The block ends the guard before run() takes
        // its own.
        auto doc = f.doc(edited);
        auto guard = write_doc(*doc);
        ASSERT_TRUE(apply_edit(guard, ByteOffset(0), ByteOffset(4 + eol.size()), text.substr(0, text.size() / 3)));
      }
      EXPECT_EQ(run(edited, q, c.with, small_chunks()), seq) << what;
    }
  }
}

TEST_F(ReplaceFixture, ALineLongerThanTheChunkLimitFallsBackToTheSequentialPass) {
  std::string text = "a\n" + std::string(200000, 'q') + "a\nb a\n";
  // Starts as true, so the check below passes only if the run reported the sequential path.
  bool parallel = true;
  std::string out = run(open(text), args("a"), "A", small_chunks(512), &parallel);
  EXPECT_FALSE(parallel);
  EXPECT_EQ(out, "A\n" + std::string(200000, 'q') + "A\nb A\n");
}

TEST_F(ReplaceFixture, RefusedWhileIndexingAndUnknownDocuments) {
  IndexGate gate;
  // Ten bytes more than one index chunk, so the index run still has work after the first one; the
  // gate keeps it unfinished until open().
  auto path = dir.write("big", std::string(INDEX_CHUNK_BYTES + 10, 'a'));
  auto opened = open_big_doc(f.state.take_big_doc_id(), path.string(), &f.events, gate.hooks_from(1));
  ASSERT_TRUE(opened);
  rpc::Id id = f.register_doc(*opened);
  ASSERT_TRUE(gate.wait_held());
  EXPECT_EQ(f.error("big_replace_all", {{"id", id}, {"query", query("a")}, {"replacement", "b"}}), kStillIndexingText);
  gate.open();
  f.wait_indexed(id);
  EXPECT_EQ(f.error("big_replace_all", {{"id", 77}, {"query", query("a")}, {"replacement", "b"}}),
            "large document 77 is not open");
  // The offset is the end of the pattern, which is one character long.
  EXPECT_EQ(f.error("big_replace_all", {{"id", id}, {"query", query("(", true)}, {"replacement", "b"}}),
            "missing closing parenthesis at offset 1");
}

TEST_F(ReplaceFixture, AFailureOrACancelLeavesTheDocumentAsItWas) {
  std::string text;
  while (text.size() < (40u << 20)) text += "user 1234 waited, then gave up with code 77 for request abcdef\n";
  rpc::Id id = open(text);
  // One edit before the replacement, so that "as it was" can be told from a document freshly
  // opened: one undo step, dirty, based on doc1.
  f.ok("big_replace_line", {{"id", id}, {"line", 0}, {"text", "first"}});
  // Made slow on purpose. On every untouched line the first alternative can walk eight words,
  // "then gave up with code 77 for request", before it fails for want of "timeout"; this leaves
  // time for the cancel to arrive.
  Json q = query("\\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ \\w+ timeout|abcdef", true);
  // The replacement runs on another thread while this one sends a cancel every 5 ms until the
  // answer is there, since a single cancel might come before the work has begun.
  auto answer = std::async(std::launch::async,
                           [&] { return f.call("big_replace_all", {{"id", id}, {"query", q}, {"replacement", "X"}}); });
  while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) f.ok("big_cancel", {{"id", id}});
  rpc::Reply r = answer.get();
  ASSERT_TRUE(std::holds_alternative<rpc::ErrorText>(r));
  EXPECT_EQ(std::get<rpc::ErrorText>(r).text, "cancelled");
  EXPECT_EQ(files_in(private_temp()), 0u);
  auto doc = f.doc(id);
  {
    auto guard = read_doc(*doc);
    EXPECT_EQ(doc->undo.size(), 1u);
    EXPECT_FALSE(doc->working_copy);
    EXPECT_EQ(doc->base_path, dir / "doc1");
  }
  // No temporary folder to be had: the platform's text, nothing changed.
  env.set("TMPDIR", dir.write("not-a-folder", "").string());
  // TMPDIR now names a plain file, so no folder can be made below it.
  std::string e = f.error("big_replace_all", {{"id", id}, {"query", query("abcdef")}, {"replacement", "X"}});
  EXPECT_NE(e.find("Not a directory"), std::string::npos) << e;
  EXPECT_EQ(f.ok("big_info", {{"id", id}})["dirty"], true);
  auto guard = read_doc(*doc);
  EXPECT_EQ(doc->undo.size(), 1u);
}

TEST_F(ReplaceFixture, SavingAReplacedDocumentWritesItsFileAndDropsTheWorkingCopy) {
  auto path = dir.write("saved.log", "x y x\n");
  rpc::Id id = f.open_indexed(path);
  EXPECT_EQ(replace(id, query("x"), "z"), 2);
  EXPECT_EQ(testing::read_file(path), "x y x\n");  // untouched until saved
  f.wait_indexed(id);
  f.ok("big_save", {{"id", id}});
  EXPECT_EQ(testing::read_file(path), "z y z\n");
  auto doc = f.doc(id);
  auto guard = read_doc(*doc);
  // The save makes the document's own file its base again, so nothing depends on the working copy
  // any more.
  EXPECT_FALSE(doc->working_copy);
  EXPECT_EQ(doc->base_path, path);
}

TEST(WorkingCopy, PrivateUnnamedOrNamedAndStaleOnesAreSwept) {
  TempDir dir;
  auto unnamed = create_working_copy(dir.path());
  ASSERT_TRUE(unnamed) << unnamed.message();
  EXPECT_FALSE(unnamed->named);
  EXPECT_EQ(files_in(dir.path()), 0u);  // nothing to leave behind
  // The second argument asks for a copy with a name in the folder, instead of one that has none.
  auto named = create_working_copy(dir.path(), false);
  ASSERT_TRUE(named);
  std::string name = named->path.filename().string();
  // Seven characters of "ombrix-" and six that tell the copies apart.
  EXPECT_EQ(name.size(), 13u);
  EXPECT_EQ(name.rfind("ombrix-", 0), 0u);
  struct stat st;
  ASSERT_EQ(::stat(named->path.c_str(), &st), 0);
  // Readable and writable by the owner alone, since it holds the document's text.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  discard_working_copy(*named);
  EXPECT_FALSE(std::filesystem::exists(named->path));

  // Three cases for the sweep: the right form of name and old, the right form but new, and old
  // with an extra ending. Only the first may go; age or prefix alone is not enough.
  auto stale = dir.write("ombrix-Old123", "x");
  auto fresh = dir.write("ombrix-New123", "x");
  auto other = dir.write("ombrix-Old123.tmp", "x");
  // One million seconds after the epoch, in January 1970, far beyond the 24 hours allowed below.
  struct utimbuf old_time {1000000, 1000000};
  ::utime(stale.c_str(), &old_time);
  ::utime(other.c_str(), &old_time);
  sweep_stale_working_copies(dir.path(), std::chrono::hours(24));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace ombrix::bigfile
