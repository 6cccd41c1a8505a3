/*
 * Checks three helpers against literal input, then runs commit_files on real commits.
 * NUL-separated name-status bytes must turn into ChangedFile records, those records into JSON, and
 * strings are sorted into full commit ids and others. The fixture tests build a fresh repository
 * in a sandbox and compare the list for each commit with records made by file(), so the order of
 * the list counts as well as its content.
 */
#include "git/changed_files.h"

#include <gtest/gtest.h>

#include "common/json.h"
#include "git/wire_json.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
using namespace std::string_view_literals;

// Joins root and rel with one slash, so root must come without a trailing one. Without orig the
// last member stays empty, which is what a status other than a rename or copy is expected to give.
ChangedFile file(std::string root, std::string rel, std::string status, std::optional<std::string> orig = {}) {
  return {root + "/" + rel, rel, std::move(status), std::move(orig)};
}

TEST(NameStatusParser, Entries) {
  struct Case {
    const char* name;
    std::string_view output;
    std::vector<ChangedFile> expected;
  };
  // The sv suffix keeps the NULs inside the literals; a plain C string would end at the first.
  // Pieces are read in turn: in "\n\nM\0\0\r\nfile\0\0" the line ends before M go, the empty piece
  // after it is skipped, and "\r\nfile" becomes "file". An entry cut off before its last path is
  // dropped, while the entries before it stay.
  const std::vector<Case> cases = {
      {"rename drops the score", "R100\0old/a.txt\0new/a.txt\0"sv, {file("/r", "new/a.txt", "R", "old/a.txt")}},
      {"copy", "C075\0src.c\0copy.c\0"sv, {file("/r", "copy.c", "C", "src.c")}},
      {"one path kinds", "T\0link\0U\0both.txt\0A\0x y.txt\0D\0gone\0M\0m\0"sv,
       {file("/r", "link", "T"), file("/r", "both.txt", "U"), file("/r", "x y.txt", "A"), file("/r", "gone", "D"),
        file("/r", "m", "M")}},
      {"leading line ends and empty pieces", "\n\nM\0\0\r\nfile\0\0"sv, {file("/r", "file", "M")}},
      {"ends after a status", "M\0a\0D"sv, {file("/r", "a", "M")}},
      {"ends after a rename's first path", "M\0a\0R090\0old\0"sv, {file("/r", "a", "M")}},
      {"empty", ""sv, {}},
      {"no trailing NUL", "A\0last"sv, {file("/r", "last", "A")}},
      // A status of several characters keeps only the first; that it is not a letter of
      // git's does not matter, and a multi-byte one stays whole.
      {"first character only", "\xC3\xA9t\0p\0\xFF\0q\0"sv,
       {file("/r", "p", "\xC3\xA9"), file("/r", "q", "\xEF\xBF\xBD")}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_name_status(c.output, "/r"), c.expected) << c.name;
}

// The expected record is spelled out because file() would give "/w//d/f" for this root.
TEST(NameStatusParser, RootWithTrailingSeparator) {
  EXPECT_EQ(parse_name_status("M\0d/f\0"sv, "/w/"), (std::vector<ChangedFile>{{"/w/d/f", "d/f", "M", std::nullopt}}));
}

TEST(CommitId, FullIdsOnly) {
  const std::string sha1(40, 'a'), sha256(64, 'F');
  EXPECT_TRUE(is_full_commit_id(sha1));
  EXPECT_TRUE(is_full_commit_id(sha256));
  EXPECT_TRUE(is_full_commit_id("0123456789ABCDEFabcdef0123456789abcdef01"));
  // The id with a final g and the one with a leading dash are both 40 characters long, so only the
  // check of the characters can refuse them. The others of a wrong length are refused by length.
  for (std::string bad : {std::string(39, 'a'), std::string(41, 'a'), std::string(63, 'a'), std::string(39, 'a') + "g",
                          std::string("main"), std::string("-") + std::string(39, 'a'), std::string()})
    EXPECT_FALSE(is_full_commit_id(bad)) << bad;
}

TEST(ChangedFilesJson, KeyOrderNullAndEscapes) {
  std::string out;
  // The lone 0xFF byte is not valid UTF-8 and must come out as the three bytes of U+FFFD, or the
  // result would not be valid JSON. A missing original path is written as null, not left out.
  append_changed_files_json(out, {{"/r/n", "n", "R", "o"}, {"/r\xFF/\"q\"\t", "\"q\"\t", "M", std::nullopt}});
  EXPECT_EQ(out, "[{\"path\":\"/r/n\",\"rel\":\"n\",\"status\":\"R\",\"origRel\":\"o\"},"
                 "{\"path\":\"/r\xEF\xBF\xBD/\\\"q\\\"\\t\",\"rel\":\"\\\"q\\\"\\t\",\"status\":\"M\",\"origRel\":null}]");
  EXPECT_EQ(Json::parse(out)[1]["rel"], "\"q\"\t");
  out.clear();
  append_changed_files_json(out, {});
  EXPECT_EQ(out, "[]");
}

TEST(WireJson, PlainAsciiTestSeesEveryByteAtEveryPlace) {
  for (int c = 0; c < 256; ++c) {
    // DEL (0x7F) counts as plain, since JSON does not require it to be escaped. Bytes from 0x80 up
    // do not.
    const bool plain = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    // Nineteen is two groups of eight and three left over, so a check that goes eight bytes at a
    // time is tried at each place in a group and in the remainder.
    for (std::size_t at = 0; at < 19; ++at) {
      std::string s(19, 'a');
      s[at] = static_cast<char>(c);
      EXPECT_EQ(is_plain_json_ascii(s), plain) << c << " at " << at;
      // After a byte that borrows, the bytes above it may look special too; the answer stays.
      s[0] = ' ';
      // With at equal to 0 the space has just replaced the byte under test, so the string is plain
      // whatever c was.
      EXPECT_EQ(is_plain_json_ascii(s), plain || at == 0) << c << " at " << at;
    }
  }
  EXPECT_TRUE(is_plain_json_ascii(""));
}

class CommitFilesTest : public ::testing::Test {
 protected:
  // Must stay above repo: members are built in the order of declaration, and the repository's path
  // is taken from the sandbox.
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  // Uses ADD_FAILURE because the ASSERT macros cannot return from a function with a result. An
  // error gives an empty list but has already failed the test, so it cannot pass for an empty
  // commit.
  std::vector<ChangedFile> files_of(const std::string& sha) {
    auto files = commit_files(repo.root(), sha);
    if (!files) ADD_FAILURE() << files.message();
    return files ? *files : std::vector<ChangedFile>{};
  }
};

TEST_F(CommitFilesTest, RootRenameMergeAndEmptyCommits) {
  repo.write("a.txt", "alpha\nbeta\ngamma\ndelta\n");
  repo.write("b.txt", "b\n");
  const std::string root_commit = repo.commit_all("root");
  EXPECT_EQ(files_of(root_commit), (std::vector<ChangedFile>{file(repo.root(), "a.txt", "A"),
                                                             file(repo.root(), "b.txt", "A")}));

  // git mv does not create the target directory.
  std::filesystem::create_directory(repo.path("moved"));
  repo.git({"mv", "a.txt", "moved/a.txt"});
  repo.write("b.txt", "b2\n");
  const std::string renamed = repo.commit_all("rename");
  EXPECT_EQ(files_of(renamed), (std::vector<ChangedFile>{file(repo.root(), "b.txt", "M"),
                                                         file(repo.root(), "moved/a.txt", "R", "a.txt")}));

  // A merge lists what it brought in against its first parent only.
  repo.git({"checkout", "-q", "-b", "side"});
  repo.write("side.txt", "s\n");
  repo.commit_all("side");
  repo.git({"checkout", "-q", "main"});
  // Without a commit of its own on main, the merge would fast-forward and there would be no merge
  // commit to list.
  repo.write("main.txt", "m\n");
  repo.commit_all("main");
  repo.git({"merge", "-q", "--no-edit", "side"});
  EXPECT_EQ(files_of(repo.head()), (std::vector<ChangedFile>{file(repo.root(), "side.txt", "A")}));

  EXPECT_TRUE(files_of(repo.commit_all("empty")).empty());

  std::string upper = repo.head();
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(commit_files(repo.root(), upper).ok());
}

TEST_F(CommitFilesTest, RefusedIdsAndUnknownCommits) {
  const std::string head = repo.commit_all("one");
  // HEAD, main and the 39-digit prefix could all name a commit to git, and are refused all the
  // same: a caller has to resolve a name to a full id first.
  for (const std::string& bad : {head.substr(0, 39), head + "a", head.substr(0, 39) + "g", std::string("main"),
                                 std::string("HEAD"), std::string("--output=/tmp/x")})
    EXPECT_EQ(commit_files(repo.root(), bad).message(), "not a commit id") << bad;
  // Forty ones are well formed, so this passes the id check and fails only when the commit is
  // looked up. The message must carry at least ten digits of the id.
  auto unknown = commit_files(repo.root(), std::string(40, '1'));
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.message().find("1111111111"), std::string::npos) << unknown.message();
}

}  // namespace
}  // namespace ombrix::git
