/*
 * Runs the comparison of two revisions, or of a revision with the working tree, on real
 * repositories built in a scratch folder. The first tests feed fixed text to the two parsers; the
 * rest share a fixture that points TMPDIR at a folder of its own. Typically a test commits some
 * files, calls the comparison through a helper, and checks the file list and the counts. The
 * working-tree tests also take a picture of the index before the call and compare it afterwards,
 * because comparing must not write to the user's index. Several of them then check that TMPDIR is
 * empty again.
 */
#include "git/revision_compare.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/git_fixture.h"
#include "support/scratch.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
using namespace std::string_view_literals;

// The count is the number in front of the word, and one word matches both the singular and the
// plural form. A missing word, empty text or a non-number gives 0. A number too large for 32 bits
// also gives 0: 99999999999 is above 4294967295 and is neither wrapped nor clamped.
TEST(ShortStat, Counts) {
  struct Case {
    std::string_view text, word;
    std::uint32_t expected;
  } cases[] = {
      {" 3 files changed, 5 insertions(+), 1 deletion(-)\n", "insertion", 5},
      {" 3 files changed, 5 insertions(+), 1 deletion(-)\n", "deletion", 1},
      {" 1 file changed, 1 insertion(+)\n", "deletion", 0},  // only insertions
      {" 1 file changed, 2 deletions(-)\n", "insertion", 0},
      {"", "insertion", 0},
      {" x insertions(+)", "insertion", 0},
      {" +4 insertions(+)", "insertion", 4},
      {" 99999999999 insertions(+)", "insertion", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(shortstat_count(c.text, c.word), c.expected) << c.text << c.word;
}

// Records end in NUL, and the path is what follows the first tab, so the second tab in "dir/b\tc"
// belongs to the name. The two stages of a.txt collapse to one entry, and "junk", having no tab,
// is skipped. The literals are split after \0 because "\0100644" would be read as the octal escape
// \010, and the sv suffix keeps the embedded NULs.
TEST(UnmergedPaths, TextAfterTheFirstTab) {
  auto paths = unmerged_paths("100644 aa 1\ta.txt\0" "100644 bb 2\ta.txt\0" "100644 cc 3\tdir/b\tc\0" "junk\0"sv);
  EXPECT_EQ(paths, (std::unordered_set<std::string>{"a.txt", "dir/b\tc"}));
  EXPECT_TRUE(unmerged_paths("").empty());
}

// The user's index as bytes and modification time, and the private folders in TMPDIR.
struct IndexPicture {
  std::string bytes;
  // Stays zero when the index file cannot be examined, so a missing file still has a picture that
  // can be compared.
  struct timespec mtime {};
  // The time is compared down to the nanosecond, so a rewrite that leaves the same bytes is
  // noticed too.
  bool operator==(const IndexPicture& o) const {
    return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// Members are built in the order they are declared: the repository and the tmp path both take
// their place from the sandbox, so the sandbox must stay first. It is also destroyed last.
class RevisionCompareTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  std::filesystem::path tmp = sandbox.path() / "tmp";

  // The folder starts out empty and belongs to this test, so whatever is found in it after a call
  // was left there by that call.
  void SetUp() override {
    std::filesystem::create_directories(tmp);
    sandbox.env().set("TMPDIR", tmp.string());
  }

  IndexPicture index_picture() const {
    IndexPicture p;
    const std::string path = repo.path(".git/index");
    p.bytes = testing::read_file(path);
    // The word struct is needed here, because the function stat has the same name and would hide
    // the type.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) p.mtime = st.st_mtim;
    return p;
  }

  std::vector<std::string> temp_entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) names.push_back(e.path().filename().string());
    return names;
  }

  // A failed comparison is recorded as a test failure without stopping the test, and the caller
  // gets an empty result. Checks that index into the files should therefore assert their number
  // first.
  DiffFilesResult compare(std::string_view left, std::optional<std::string> right) {
    auto r = git_diff_files(repo.root(), left, right);
    if (!r) ADD_FAILURE() << r.message();
    return r ? *r : DiffFilesResult{};
  }

  // An unexpected success turns into the text "<answered>", so comparing with the expected refusal
  // fails and shows what happened.
  std::string compare_error(std::string_view left, std::optional<std::string> right = std::nullopt) {
    auto r = git_diff_files(repo.root(), left, right);
    return r ? "<answered>" : r.message();
  }
};

TEST_F(RevisionCompareTest, WhichNamesAreAccepted) {
  repo.write("a.txt", "1\n");
  const std::string first = repo.commit_all("first");
  repo.git({"tag", "v1"});
  // Writes the remote-tracking ref directly, so "origin/feature" can be resolved without any
  // remote being set up.
  repo.git({"update-ref", "refs/remotes/origin/feature", first});
  repo.git({"branch", "dev"});

  // There is a single commit and each of these names leads to it, so one expected hash serves them
  // all. " main " shows that surrounding blanks are trimmed before the name is looked up.
  for (std::string name : {first, std::string("HEAD"), std::string(" main "), std::string("dev"),
                           std::string("origin/feature")}) {
    auto r = resolve_revision(repo.root(), name);
    ASSERT_TRUE(r) << name << ": " << r.message();
    EXPECT_EQ(*r, first);
  }
  // Three kinds of refusal: a well-formed name that is no branch, a name that is not valid as a
  // branch name, and 40 hex digits, which are taken as a hash that names no commit. The text
  // quotes the trimmed name, so " nope " is reported as "nope" and two blanks as "". Revision
  // syntax such as main~1 or main..dev counts as an invalid name.
  struct Refused {
    std::string name, text;
  } refused[] = {
      {"v1", "\"v1\" is not a branch in this repository."},
      {" nope ", "\"nope\" is not a branch in this repository."},
      {"main~1", "\"main~1\" is not a valid branch name."},
      {"main..dev", "\"main..dev\" is not a valid branch name."},
      {"-x", "\"-x\" is not a valid branch name."},
      {"--output=/tmp/x", "\"--output=/tmp/x\" is not a valid branch name."},
      {"  ", "\"\" is not a valid branch name."},
      {std::string(40, 'a'), "\"" + std::string(40, 'a') + "\" is not a commit in this repository."},
  };
  for (const auto& c : refused) {
    auto r = resolve_revision(repo.root(), c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.message(), c.text);
  }
  // A tag is refused, its commit's full hash accepted.
  EXPECT_EQ(compare_error("v1", first), "\"v1\" is not a branch in this repository.");
  EXPECT_EQ(compare(first, "main").left.sha, first);

  // Names that start with "-" or are empty never reach git: without git on PATH the answer is
  // still the refusal, not a failure to start git.
  sandbox.env().set("PATH", (sandbox.path() / "no-bin").string());
  EXPECT_EQ(resolve_revision(repo.root(), "-x").message(), "\"-x\" is not a valid branch name.");
  EXPECT_EQ(resolve_revision(repo.root(), "").message(), "\"\" is not a valid branch name.");
}

// From base, topic gains two commits and main gains one. The two sides have diverged, so ahead and
// behind differ and a mix-up of left and right would show.
TEST_F(RevisionCompareTest, TwoRevisions) {
  repo.write("a.txt", "1\n2\n3\n");
  repo.write("gone.txt", "gone away\n");
  const std::string base = repo.commit_all("base");
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.write("a.txt", "1\nTWO\n3\nfour\n");
  repo.remove("gone.txt");
  repo.write("new.txt", "new one\n");
  repo.commit_all("topic one");
  repo.write("new.txt", "new one\nnew two\n");
  const std::string topic = repo.commit_all("topic two");
  repo.git({"checkout", "-q", "main"});
  repo.write("m.txt", "main only\n");
  const std::string main_tip = repo.commit_all("main one");

  DiffFilesResult r = compare("main", "topic");
  EXPECT_EQ(r.left.sha, main_tip);
  ASSERT_TRUE(r.right);
  EXPECT_EQ(r.right->sha, topic);
  EXPECT_EQ(r.right->summary, "topic two");
  // The short HEAD belongs to comparisons with the working tree; with a revision on the right it
  // stays empty.
  EXPECT_FALSE(r.head);
  std::vector<std::string> rels;
  for (const auto& f : r.files) rels.push_back(f.status + " " + f.rel);
  // The two tips are compared directly, not from their merge base: m.txt was added on main after
  // the split, yet it reads as deleted when going from main to topic.
  EXPECT_EQ(rels, (std::vector<std::string>{"M a.txt", "D gone.txt", "D m.txt", "A new.txt"}));
  EXPECT_EQ(r.files[0].path, repo.path("a.txt"));
  // a.txt gains "TWO" and "four" and new.txt has two lines, which makes 4. The 3 deletions are the
  // old "2" in a.txt and the single lines of gone.txt and m.txt.
  EXPECT_EQ(r.insertions, 4u);
  EXPECT_EQ(r.deletions, 3u);
  // Counted from the right side: topic has two commits that main lacks, and main has one that
  // topic lacks.
  EXPECT_EQ(r.ahead, 2u);
  EXPECT_EQ(r.behind, 1u);
  EXPECT_EQ(r.untracked, 0u);

  // A branch with itself.
  DiffFilesResult same = compare("topic", "topic");
  EXPECT_TRUE(same.files.empty());
  EXPECT_EQ(same.insertions + same.deletions + same.ahead + same.behind, 0u);

  auto mb = git_merge_base(repo.root(), "main", "topic");
  ASSERT_TRUE(mb) << mb.message();
  // The answer is an optional inside a result: the result tells whether git could be asked, the
  // optional whether a common commit exists.
  EXPECT_EQ(*mb, std::optional<std::string>(base));
  EXPECT_EQ(git_merge_base(repo.root(), "main", "-q").message(), "\"-q\" is not a valid branch name.");
  EXPECT_TRUE(temp_entries().empty());
}

// An orphan branch starts from a commit without parents, so main and other share no commit. That
// is a successful answer holding nothing, not an error.
TEST_F(RevisionCompareTest, UnrelatedHistoriesHaveNoMergeBase) {
  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  repo.git({"checkout", "-q", "--orphan", "other"});
  // Switching to an orphan branch keeps the old files in the index and on disk; they are removed
  // so that the new root holds b.txt alone.
  repo.git({"rm", "-q", "-rf", "."});
  repo.write("b.txt", "b\n");
  repo.commit_all("other root");
  auto mb = git_merge_base(repo.root(), "main", "other");
  ASSERT_TRUE(mb) << mb.message();
  EXPECT_FALSE(*mb);
}

// The branch old stays one commit behind main, and on top of that come an edited, a staged, two
// untracked and one ignored file. Each of these has to end up in the right list or count.
TEST_F(RevisionCompareTest, WorkingTreeLeavesTheIndexAlone) {
  repo.write("a.txt", "1\n");
  repo.write("keep.txt", "k\n");
  repo.write(".gitignore", "*.log\n");
  const std::string first = repo.commit_all("first");
  repo.git({"branch", "old"});
  repo.write("a.txt", "1\n2\n");
  repo.commit_all("second");
  repo.write("a.txt", "changed\n");
  repo.write("staged.txt", "s\n");
  repo.git({"add", "staged.txt"});
  repo.write("u1.txt", "u\n");
  repo.write("dir/u2.txt", "u\n");
  repo.write("x.log", "ignored\n");
  // git status may refresh the index: read before the picture is taken, and after the check.
  const std::string status_before = repo.short_status();
  // keep.txt with a new time but the same bytes: git would refresh the index for it if it
  // were allowed to write.
  std::filesystem::last_write_time(repo.path("keep.txt"),
                                   std::filesystem::last_write_time(repo.path("keep.txt")) + std::chrono::hours(1));
  const IndexPicture before = index_picture();

  DiffFilesResult r = compare("old", std::nullopt);
  EXPECT_EQ(r.left.sha, first);
  EXPECT_FALSE(r.right);
  ASSERT_TRUE(r.head);
  // Git's output ends in a newline, so it is cut to the length of the answer before the two are
  // compared.
  EXPECT_EQ(*r.head, repo.git({"rev-parse", "--short", "HEAD"}).substr(0, r.head->size()));
  std::vector<std::string> rels;
  for (const auto& f : r.files) rels.push_back(f.status + " " + f.rel);
  // Untracked files are counted but not listed. keep.txt must be absent as well: its time changed,
  // its content did not.
  EXPECT_EQ(rels, (std::vector<std::string>{"M a.txt", "A staged.txt"}));
  EXPECT_EQ(r.ahead, 1u);
  EXPECT_EQ(r.behind, 0u);
  EXPECT_EQ(r.untracked, 2u);
  // Measured against old, where a.txt is the single line "1": that line goes and "changed" comes,
  // and staged.txt adds one more. Against HEAD there would be two deletions, since a.txt has two
  // lines there.
  EXPECT_EQ(r.insertions, 2u);
  EXPECT_EQ(r.deletions, 1u);

  EXPECT_EQ(index_picture(), before);
  EXPECT_EQ(repo.short_status(), status_before);
  EXPECT_TRUE(temp_entries().empty());
}

TEST_F(RevisionCompareTest, ConflictedFilesAreMarkedU) {
  repo.write("c.txt", "base\n");
  repo.write("other.txt", "o\n");
  repo.commit_all("base");
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.write("c.txt", "topic\n");
  repo.commit_all("topic");
  repo.git({"checkout", "-q", "main"});
  repo.write("c.txt", "main\n");
  repo.write("other.txt", "o2\n");
  repo.commit_all("main");
  // Both branches changed the same line of c.txt, so the merge is expected to stop and leave the
  // conflict in the index.
  EXPECT_FALSE(repo.try_git({"merge", "topic"}).ok);
  const IndexPicture before = index_picture();

  DiffFilesResult r = compare("main", std::nullopt);
  // The index holds c.txt once per conflict stage, but it must be listed once. other.txt equals
  // its version on main and does not appear.
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].rel, "c.txt");
  EXPECT_EQ(r.files[0].status, "U");
  EXPECT_EQ(index_picture(), before);
  EXPECT_TRUE(temp_entries().empty());
}

TEST_F(RevisionCompareTest, UnbornBranchAndEmptyRepository) {
  // No commit at all: every side fails to resolve.
  EXPECT_EQ(compare_error("HEAD"), "\"HEAD\" is not a commit in this repository.");
  EXPECT_EQ(compare_error("main"), "\"main\" is not a branch in this repository.");
  EXPECT_FALSE(has_head(repo.root()));

  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  // HEAD now names a branch without commits while main still exists, so the left side resolves
  // although there is no HEAD to count from. Ahead and behind are then 0 and the short HEAD is
  // empty.
  repo.git({"checkout", "-q", "--orphan", "fresh"});
  EXPECT_FALSE(has_head(repo.root()));
  DiffFilesResult r = compare("main", std::nullopt);
  EXPECT_FALSE(r.head);
  EXPECT_EQ(r.ahead, 0u);
  EXPECT_EQ(r.behind, 0u);
  EXPECT_TRUE(temp_entries().empty());
}

TEST_F(RevisionCompareTest, WithoutAnIndexFileGitsDefaultIsUsed) {
  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  std::filesystem::remove(repo.path(".git/index"));
  DiffFilesResult r = compare("main", std::nullopt);
  ASSERT_EQ(r.files.size(), 1u);  // an empty index: the committed file reads as deleted
  EXPECT_EQ(r.files[0].status, "D");
  // The same a.txt is counted here too: it is on disk but in no index, so it is untracked as well
  // as deleted.
  EXPECT_EQ(r.untracked, 1u);
  // The comparison must not create the index that it did not find.
  EXPECT_FALSE(repo.exists(".git/index"));
  EXPECT_TRUE(temp_entries().empty());
}

TEST_F(RevisionCompareTest, FailuresLeaveNoFolderAndNoChange) {
  repo.write("a.txt", "1\n");
  repo.commit_all("first");

  // A damaged index: copied, then git fails on the copy; the folder still goes.
  const std::string good = testing::read_file(repo.path(".git/index"));
  repo.write(".git/index", "DIRC garbage");
  const IndexPicture damaged = index_picture();
  std::string err = compare_error("main");
  EXPECT_NE(err.find("index"), std::string::npos) << err;
  EXPECT_EQ(index_picture(), damaged);
  EXPECT_TRUE(temp_entries().empty());
  // Puts the good index back, so that the missing temporary folder is the one thing left that can
  // fail below.
  repo.write(".git/index", good);

  // No temporary folder to make one in.
  sandbox.env().set("TMPDIR", (sandbox.path() / "missing").string());
  // A new picture is needed, since writing the index back changed both its bytes and its time.
  const IndexPicture before = index_picture();
  err = compare_error("main");
  // rfind with position 0 matches at the very start or not at all, so this checks the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(err.rfind("could not compare: ", 0), 0u) << err;
  EXPECT_EQ(index_picture(), before);
}

}  // namespace
}  // namespace ombrix::git
