/*
 * Exercises blame from the parsing of git's porcelain output up to the JSON command. Parser tests
 * feed hand-written output, while the fixture's tests commit to real repositories and blame either
 * the file on disk or text from an editor. Editor text must first be turned into bytes with the
 * file's encoding, mark and line endings, or unchanged lines would look edited. A result holds a
 * list of commits plus one index into it per line, and a success without a value means there is
 * nothing to blame.
 */
#include "git/blame.h"

#include <gtest/gtest.h>

#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

const std::string kSha1 = "1111111111111111111111111111111111111111";
// Mixed case on purpose: a parser that normalized the id would fail the comparison further down.
const std::string kSha2 = "abcdefABCDEF0123456789abcdefABCDEF012345";
const std::string kZero = std::string(40, '0');

// Puts a zero high byte after each character, so "a\n" becomes the four bytes 61 00 0A 00. This is
// right for ASCII input only, and callers add the byte order mark themselves.
std::string u16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// "sha:line,line,..." per commit index, for compact comparisons.
std::string owners(const BlameResult& r) {
  std::string s;
  for (std::uint32_t i : r.lines) s += std::to_string(i);
  return s;
}

TEST(ParseBlamePorcelainTest, CommitsOnceAndLinesByIndex) {
  // The second line of kSha1 has a header without a group count and without author data, so the
  // parser must find the commit by its id instead of adding it again. The later entries carry odd
  // fields, and the last line has no line feed.
  const std::string out = kSha1 + " 1 1 2\nauthor Ann\nauthor-mail <ann@example.com>\nauthor-time 1700000000\n"
                          "author-tz +0000\ncommitter C\nsummary first commit\nfilename a.txt\n\tone\n" +
                          kSha1 + " 2 2\n\ttwo\n" + kSha2 + " 3 3 1\nauthor Bob\nauthor-mail <<>>\nauthor-time +42\n"
                          "summary second\nprevious " + kSha1 + " a.txt\nfilename a.txt\n\tthree\n" +
                          kZero + " 4 4 1\nauthor Not Committed Yet\nauthor-time x\nsummary Version of a.txt\n\tfour";
  BlameResult r = parse_blame_porcelain(out);
  ASSERT_EQ(r.commits.size(), 3u);
  EXPECT_EQ(owners(r), "0012");
  const BlameCommit& a = r.commits[0];
  EXPECT_EQ(a.sha, kSha1);
  EXPECT_EQ(a.short_sha, "1111111");
  EXPECT_EQ(a.author, "Ann");
  EXPECT_EQ(a.email, "ann@example.com");
  EXPECT_EQ(a.time, 1700000000);
  EXPECT_EQ(a.summary, "first commit");
  EXPECT_FALSE(a.uncommitted);
  // All angle brackets are stripped, so "<<>>" leaves an empty address. A plus sign before the
  // time is accepted, while the "x" of the last commit becomes 0.
  EXPECT_EQ(r.commits[1].email, "");
  EXPECT_EQ(r.commits[1].time, 42);
  EXPECT_EQ(r.commits[1].sha, kSha2);  // as git printed it
  EXPECT_TRUE(r.commits[2].uncommitted);
  EXPECT_EQ(r.commits[2].time, 0);
}

TEST(ParseBlamePorcelainTest, LinesThatFitNoRuleAreSkipped) {
  struct Case {
    const char* name;
    std::string output;
    std::size_t commits;
    std::string lines;
  };
  const std::string sha256(64, 'e');
  const Case cases[] = {
      {"a sha of 39 characters", kSha1.substr(1) + " 1 1 1\n\tx\n", 0, ""},
      {"a sha that is not hexadecimal", std::string(40, 'g') + " 1 1 1\n\tx\n", 0, ""},
      {"fewer than two spaces", kSha1 + " 1\n", 0, ""},
      {"a SHA-256 id", sha256 + " 1 1 1\n\tx\n", 1, "0"},
      {"a line number with a plus", kSha1 + " 1 +2 1\n\tx\n", 1, "00"},
      {"line number 0 sets nothing", kSha1 + " 1 0 1\n\tx\n", 1, ""},
      {"a line number that is no number", kSha1 + " 1 two 1\n\tx\n", 1, ""},
      {"a line number past anything the output can hold", kSha1 + " 1 4000000000 1\n\tx\n", 1, ""},
      {"gaps hold 0", kSha2 + " 1 1 1\n\tx\n" + kSha1 + " 1 3 1\n\tz\n", 2, "001"},
      {"the last line needs no line feed", kSha1 + " 1 1 1", 1, "0"},
  };
  for (const auto& c : cases) {
    BlameResult r = parse_blame_porcelain(c.output);
    EXPECT_EQ(r.commits.size(), c.commits) << c.name;
    EXPECT_EQ(owners(r), c.lines) << c.name;
  }
  BlameResult odd = parse_blame_porcelain(kSha1 + " 1 1 1\nauthor A\xFF\nauthor-time -5\nsummary\n\tx\n");
  // The byte FF is not valid UTF-8 and is replaced by U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(odd.commits[0].author, "A\xEF\xBF\xBD");
  EXPECT_EQ(odd.commits[0].time, -5);
  EXPECT_EQ(odd.commits[0].summary, "");
}

// The sandbox is declared before the repository because members are built in order of declaration
// and the repository's path comes from the sandbox.
class BlameTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  // Stages everything and commits with a fixed author and author date, so tests can compare exact
  // values. The repository is a parameter because the SHA-256 test brings its own.
  std::string commit(TempRepo& r, const std::string& author, std::int64_t time, const std::string& message) {
    r.git({"add", "-A"});
    r.git({"commit", "-q", "--author=" + author, "--date=@" + std::to_string(time) + " +0000", "-m", message});
    return r.head();
  }

  // Unwraps two levels: the outer one is success or failure, the inner one is empty when there is
  // nothing to blame. Both misses are recorded as test failures and give an empty result, so a
  // test that expects no blame must call git_blame itself.
  BlameResult blame(const std::string& rel, std::optional<std::string> contents = std::nullopt,
                    std::optional<std::string> encoding = std::nullopt, std::optional<std::string> eol = std::nullopt) {
    auto r = git_blame(repo.path(rel), contents, encoding, eol);
    if (!r) ADD_FAILURE() << r.message();
    if (!r || !*r) {
      ADD_FAILURE() << "no blame for " << rel;
      return {};
    }
    return std::move(**r);
  }
};

TEST_F(BlameTest, FileOnDiskAndEditorText) {
  repo.write("a.txt", "one\ntwo\nthree\n");
  // The message has a body, and the summary checked below must hold its first line only.
  std::string first = commit(repo, "Ann <ann@example.com>", 1700000000, "first\n\nbody");
  repo.write("a.txt", "one\nTWO\nthree\n");
  std::string second = commit(repo, "Bob <bob@example.com>", 1700000100, "second");

  BlameResult on_disk = blame("a.txt");
  ASSERT_EQ(on_disk.commits.size(), 2u);
  EXPECT_EQ(owners(on_disk), "010");
  EXPECT_EQ(on_disk.commits[0].sha, first);
  EXPECT_EQ(on_disk.commits[0].short_sha, first.substr(0, 7));
  EXPECT_EQ(on_disk.commits[0].author, "Ann");
  EXPECT_EQ(on_disk.commits[0].email, "ann@example.com");
  EXPECT_EQ(on_disk.commits[0].time, 1700000000);
  EXPECT_EQ(on_disk.commits[0].summary, "first");
  EXPECT_EQ(on_disk.commits[1].sha, second);

  // The fourth line exists only in the editor text, so it gets a third entry with the all-zero id.
  BlameResult edited = blame("a.txt", std::string("one\nTWO\nthree\nfour\n"));
  ASSERT_EQ(edited.commits.size(), 3u);
  EXPECT_EQ(owners(edited), "0102");
  EXPECT_TRUE(edited.commits[2].uncommitted);
  EXPECT_EQ(edited.commits[2].sha, kZero);
}

TEST_F(BlameTest, LineEndingsOfTheEditorTextFollowTheFile) {
  // The history holds CRLF while most texts below use bare line feeds, as an editor would hand
  // them over.
  repo.write("crlf.txt", "one\r\ntwo\r\nthree\r\n");
  commit(repo, "Ann <ann@example.com>", 1700000000, "first");
  struct Case {
    const char* name;
    std::string contents;
    std::optional<std::string> eol;
    std::string lines;  // 0: the commit, 1: not committed yet
  };
  // The ending that is given wins over the one on disk, and without one the file decides. A text
  // that already has carriage returns is left alone, which is why the last row gives "010" in
  // spite of "LF".
  const Case cases[] = {
      {"CRLF given", "one\nTWO\nthree\n", std::string("CRLF"), "010"},
      {"crlf in lower case", "one\nTWO\nthree\n", std::string("crlf"), "010"},
      {"taken from the file on disk", "one\nTWO\nthree\n", std::nullopt, "010"},
      {"LF given: every line differs from the history", "one\nTWO\nthree\n", std::string("LF"), "111"},
      {"a text with carriage returns is passed as it is", "one\r\nTWO\r\nthree\r\n", std::string("LF"), "010"},
  };
  for (const auto& c : cases) {
    BlameResult r = blame("crlf.txt", c.contents, std::nullopt, c.eol);
    std::string shape;
    // Indices alone would mislead here. When no line matches the history, the uncommitted entry is
    // the only commit and has index 0, so the flag is written instead.
    for (std::uint32_t i : r.lines) shape += r.commits[i].uncommitted ? '1' : '0';
    EXPECT_EQ(shape, c.lines) << c.name;
  }
  // CR line endings.
  repo.write("cr.txt", "x");
  // Compared as bytes, since git splits lines at line feeds and would see a file with bare
  // carriage returns as one line.
  auto input = blame_input_bytes(repo.path("cr.txt"), "a\nb", std::nullopt, std::string("CR"));
  ASSERT_TRUE(input);
  EXPECT_EQ(*input, "a\rb");
}

TEST_F(BlameTest, InputBytesKeepTheFilesEncodingAndMark) {
  struct Case {
    const char* name;
    std::string on_disk;
    std::optional<std::string> encoding;
    std::string contents;
    std::string expected;
  };
  // A mark is written only if the file has one and it belongs to the requested encoding. The UTF-8
  // mark with UTF-16LE requested is therefore dropped, and the text is still converted.
  const Case cases[] = {
      {"UTF-16LE with its mark", "\xFF\xFE" + u16le("a\r\nb\r\n"), std::string("utf-16le"), "a\nb\n",
       "\xFF\xFE" + u16le("a\r\nb\r\n")},
      {"UTF-8 without a mark gets none", "a\nb\n", std::nullopt, "a\n\xC3\xA9\n", "a\n\xC3\xA9\n"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "a\n", std::string("UTF-8"), "a\n", "\xEF\xBB\xBF" "a\n"},
      {"a mark of another encoding is not written", "\xEF\xBB\xBF" "a\n", std::string("UTF-16LE"), "a\n",
       u16le("a\n")},
      {"a legacy encoding", "caf\xE9\n", std::string("windows-1252"), "caf\xC3\xA9\n", "caf\xE9\n"},
      {"an unknown label is UTF-8", "", std::string("no such encoding"), "\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    repo.write("f.txt", c.on_disk);
    auto input = blame_input_bytes(repo.path("f.txt"), c.contents, c.encoding, std::nullopt);
    ASSERT_TRUE(input) << c.name << ": " << input.message();
    EXPECT_EQ(*input, c.expected) << c.name;
  }
  // With no file on disk there is no mark or line ending to take over, so the text goes through
  // unchanged.
  auto missing = blame_input_bytes(repo.path("gone.txt"), "a\n", std::nullopt, std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, "a\n");
  // The character U+65E5 has no byte in windows-1252. The call must fail instead of writing a
  // substitute, and the message starts with a fixed word and a tab.
  auto unmappable = blame_input_bytes(repo.path("f.txt"), "\xE6\x97\xA5", std::string("windows-1252"), std::nullopt);
  ASSERT_FALSE(unmappable);
  EXPECT_EQ(unmappable.message().rfind("UNMAPPABLE\t", 0), 0u) << unmappable.message();
}

TEST_F(BlameTest, Utf16FileWithItsMarkLinesUpWithItsHistory) {
  repo.write("u16.txt", "\xFF\xFE" + u16le("one\r\ntwo\r\n"));
  commit(repo, "Ann <ann@example.com>", 1700000000, "first");
  BlameResult r = blame("u16.txt", std::string("one\ntwo\n"), std::string("UTF-16LE"), std::nullopt);
  ASSERT_EQ(r.commits.size(), 1u);
  EXPECT_FALSE(r.commits[0].uncommitted);
  // Not an exact count: git splits after the byte 0A, so the zero byte that completes the last
  // UTF-16 line feed is left over as a line of its own.
  EXPECT_GE(r.lines.size(), 2u);
  BlameResult edited = blame("u16.txt", std::string("one\nTWO\n"), std::string("UTF-16LE"), std::nullopt);
  EXPECT_EQ(edited.commits.size(), 2u);
}

TEST_F(BlameTest, NullWhereBlameMeansNothing) {
  // A repository with a staged file but no commit, so there is no history to blame against.
  TempRepo empty(sandbox.path() / "empty");
  empty.write("a.txt", "a\n");
  empty.git({"add", "a.txt"});
  repo.write("a.txt", "a\n");
  commit(repo, "Ann <ann@example.com>", 1700000000, "first");
  repo.write("untracked.txt", "u\n");
  repo.write("staged.txt", "s\n");
  repo.git({"add", "staged.txt"});
  sandbox.env().set("GIT_CEILING_DIRECTORIES", sandbox.path().string());
  const std::string outside = (sandbox.path() / "outside.txt").string();
  for (const std::string& path : {outside, empty.path("a.txt"), repo.path("untracked.txt"), repo.path("staged.txt")}) {
    for (const auto& contents : {std::optional<std::string>(), std::optional<std::string>("x\n")}) {
      auto r = git_blame(path, contents, std::nullopt, std::nullopt);
      // Each of these paths must give a success that holds no value, with and without editor text.
      // An error here would be wrong.
      ASSERT_TRUE(r) << path << ": " << r.message();
      EXPECT_FALSE(*r) << path;
    }
  }
}

TEST_F(BlameTest, Sha256Repository) {
  TempRepo r(sandbox.path() / "sha256", false);
  // Initialized by hand because the object format is chosen when a repository is created.
  r.git({"init", "-q", "--object-format=sha256"});
  r.write("a.txt", "one\ntwo\n");
  std::string first = commit(r, "Ann <ann@example.com>", 1700000000, "first");
  ASSERT_EQ(first.size(), 64u);
  auto blamed = git_blame(r.path("a.txt"), std::string("one\nTWO\n"), std::nullopt, std::nullopt);
  ASSERT_TRUE(blamed && *blamed);
  const BlameResult& b = **blamed;
  ASSERT_EQ(b.commits.size(), 2u);
  EXPECT_EQ(b.commits[0].sha, first);
  EXPECT_EQ(b.commits[0].short_sha, first.substr(0, 7));
  EXPECT_TRUE(b.commits[1].uncommitted);
  // The id of uncommitted lines is as long as the repository's ids, so it has 64 zeros here and
  // not 40.
  EXPECT_EQ(b.commits[1].sha, std::string(64, '0'));
  EXPECT_EQ(owners(b), "01");
}

TEST_F(BlameTest, CommandOnTheWire) {
  repo.write("a.txt", "one\n");
  std::string first = commit(repo, "Ann <ann@example.com>", 1700000000, "first");
  testing::CommandHarness harness;
  Json answer = testing::json_of(harness.call(
      "git_blame", Json{{"path", repo.path("a.txt")}, {"contents", "one\ntwo\n"}, {"encoding", nullptr}, {"eol", nullptr}}));
  // Comparing the dumped text pins the order of the keys as well as the values. The time of the
  // uncommitted entry is not known beforehand, so it is copied from the answer itself.
  EXPECT_EQ(answer.dump(), R"({"commits":[{"sha":")" + first + R"(","short":")" + first.substr(0, 7) +
                               R"(","author":"Ann","email":"ann@example.com","time":1700000000,"summary":"first",)"
                               R"("uncommitted":false},{"sha":")" + kZero + R"(","short":"0000000",)"
                               R"("author":"Not Committed Yet","email":"not.committed.yet","time":)" +
                               answer["commits"][1]["time"].dump() +
                               R"(,"summary":"Version of a.txt from standard input","uncommitted":true}],"lines":[0,1]})");
  // Only the path is sent, so the other arguments may be left out. A file that does not exist
  // gives JSON null and no error.
  EXPECT_EQ(testing::json_of(harness.call("git_blame", Json{{"path", repo.path("new.txt")}})), nullptr);
}

}  // namespace
}  // namespace ombrix::git
