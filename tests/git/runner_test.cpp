/*
 * Checks how git is started and how its output, errors and input are carried, together with the
 * small helpers for splitting output and mapping paths. Most runner tests define a git alias that
 * runs a shell script, then call it through the runner, so the child can print, fail, flood its
 * output or ignore its input on demand. The environment is changed through the sandbox to show
 * which variables the child gets to see. The splitting and prefix tests need no repository.
 */
#include "git/runner.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "git/pieces.h"
#include "git/repo_path.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// The count includes "." and ".." and the descriptor opened for the listing itself. That surplus
// is the same on each call, so two counts can be compared, but one count alone is not the number
// of open files. Gives 0 if the folder cannot be opened.
std::size_t open_descriptors() {
  std::size_t n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

class RunnerTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};

  // A git alias runs a shell command: a child with any behaviour, started the way git is.
  void alias(const std::string& name, const std::string& script) { repo.git({"config", "alias." + name, "!" + script}); }
};

TEST(GitCommand, LeadingOptionsInOrder) {
  auto ro = git_command("/w/my repo", true);
  EXPECT_EQ(ro.program, "git");
  std::vector<std::string> expected = {"--no-optional-locks", "--literal-pathspecs", "-C", "/w/my repo",
                                       "-c", "core.quotepath=off", "-c", "i18n.logOutputEncoding=UTF-8",
                                       "-c", "color.ui=false", "-c", "log.showSignature=false"};
  EXPECT_EQ(ro.args, expected);
  auto rw = git_command("/w/my repo", false);
  // The read-only form differs from the writing form by its first option alone, so dropping that
  // one must give the other list.
  expected.erase(expected.begin());
  EXPECT_EQ(rw.args, expected);
}

// On success the warning on standard error is dropped. On failure the message is the trimmed
// standard error; if that is nothing but blanks, as for "blank", a text naming the subcommand
// takes its place. What the failed command wrote to standard output is not used.
TEST_F(RunnerTest, SuccessAnswersStandardOutputOnlyAndFailuresGitsText) {
  alias("warn", "echo out; echo warning >&2");
  alias("blank", "echo said; printf '  \\n\\t' >&2; exit 3");
  alias("loud", "echo said; printf '  fatal: broke \\n' >&2; exit 1");
  auto ok = run_git(repo.root(), true, {"warn"});
  ASSERT_TRUE(ok) << ok.message();
  EXPECT_EQ(*ok, "out\n");
  auto blank = run_git(repo.root(), true, {"blank"});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.message(), "git blank failed");
  auto loud = run_git(repo.root(), true, {"loud"});
  ASSERT_FALSE(loud);
  EXPECT_EQ(loud.message(), "fatal: broke");
}

TEST_F(RunnerTest, RootWithSpacesIsOneArgument) {
  // The double space would be lost if the path ever went through a shell's word splitting.
  TempRepo spaced(sandbox.path() / "a b  c");
  auto top = run_git_text(spaced.root(), {"rev-parse", "--show-toplevel"});
  ASSERT_TRUE(top) << top.message();
  // The newline is expected because the text is handed back untrimmed.
  EXPECT_EQ(*top, spaced.root() + "\n");
}

TEST_F(RunnerTest, InheritedRepositoryVariablesDoNotRedirectGit) {
  TempRepo other(sandbox.path() / "other");
  other.write("theirs.txt", "x");
  sandbox.env().set("GIT_DIR", other.root() + "/.git");
  sandbox.env().set("GIT_WORK_TREE", other.root());
  sandbox.env().set("GIT_INDEX_FILE", other.root() + "/.git/index");
  repo.write("mine.txt", "y");
  ASSERT_TRUE(run_git(repo.root(), false, {"add", "mine.txt"}));
  // Cleared before the checks, so that the fixture's own git calls do not depend on them.
  sandbox.env().unset("GIT_DIR");
  sandbox.env().unset("GIT_WORK_TREE");
  sandbox.env().unset("GIT_INDEX_FILE");
  EXPECT_EQ(repo.short_status(), "A  mine.txt|");
  EXPECT_EQ(other.short_status(), "?? theirs.txt|");
}

TEST_F(RunnerTest, MessagesAreEnglishWhateverTheLocale) {
  sandbox.env().set("LANGUAGE", "de");
  sandbox.env().set("LC_ALL", "de_DE.UTF-8");
  // ${LANGUAGE-unset} prints "unset" only when the variable does not exist; an empty value would
  // print nothing. The test therefore asks for removal, not for an empty LANGUAGE.
  alias("env", "echo \"$LC_ALL|${LANGUAGE-unset}\"");
  auto out = run_git_text(repo.root(), {"env"});
  ASSERT_TRUE(out) << out.message();
  EXPECT_EQ(*out, "C.UTF-8|unset\n");
}

TEST_F(RunnerTest, ChildRunsInItsOwnSessionWithoutPrompts) {
  // Field 6 of /proc/<pid>/stat is the session id, and $$ is the shell that runs the alias. With
  // GIT_TERMINAL_PROMPT at 0, git fails instead of waiting for a password.
  alias("who", "cut -d' ' -f6 /proc/$$/stat; echo \"$GIT_TERMINAL_PROMPT\"; test -t 0 && echo tty || echo notty");
  auto out = run_git_text(repo.root(), {"who"});
  ASSERT_TRUE(out) << out.message();
  auto lines = split_lines(*out);
  ASSERT_EQ(lines.size(), 3u);
  // A session of its own cuts the child off from the terminal the tests were started from.
  EXPECT_NE(std::stol(std::string(lines[0])), static_cast<long>(::getsid(0)));
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines[2], "notty");
}

TEST_F(RunnerTest, LargeInputAgainstLargeOutputDoesNotDeadlock) {
  // The child fills its output pipe before it reads a byte of its input.
  alias("flood", "head -c 8000000 /dev/zero; wc -c");
  std::string input(8'000'000, 'x');
  // Eight million bytes are far more than a pipe holds. A runner that wrote all the input before
  // reading would block while the child blocks on its own output.
  auto out = run_git(repo.root(), true, {"flood"}, input);
  ASSERT_TRUE(out) << out.message();
  // The zeros are followed by what wc prints, "8000000" and a newline, which is 8 bytes. That
  // number also proves that the whole input arrived.
  EXPECT_EQ(out->size(), 8'000'000u + 8u);
  EXPECT_EQ(out->substr(8'000'000), "8000000\n");
}

// The child exits while input is still waiting, so writing hits a closed pipe. That must neither
// end this process through SIGPIPE nor turn a successful run into a failure.
TEST_F(RunnerTest, InputToAChildThatDoesNotReadIsDropped) {
  alias("deaf", "echo done");
  auto out = run_git(repo.root(), true, {"deaf"}, std::string(4'000'000, 'x'));
  ASSERT_TRUE(out) << out.message();
  EXPECT_EQ(*out, "done\n");
}

// cat ends when every copy of the write end of its input is closed. If a child started at the same
// moment inherited another run's end, that run would hang.
TEST_F(RunnerTest, ConcurrentRunsWithInputLeakNoDescriptors) {
  alias("echoback", "cat");
  const std::size_t before = open_descriptors();
  std::vector<std::future<bool>> runs;
  for (int i = 0; i < 16; ++i) {
    // The number is captured by value because the loop changes it. The rest is captured by
    // reference, and stays alive because each future is waited for below.
    runs.push_back(std::async(std::launch::async, [&, i] {
      std::string input = "run " + std::to_string(i) + std::string(200'000, '.');
      auto out = run_git(repo.root(), true, {"echoback"}, input);
      return out && *out == input;
    }));
  }
  // Each run has to be finished before the descriptors are counted again.
  for (auto& r : runs) EXPECT_TRUE(r.get());
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(RunnerTest, MissingGitIsReportedNotThrown) {
  sandbox.env().set("PATH", (sandbox.path() / "empty").string());
  auto out = run_git(repo.root(), true, {"status"});
  ASSERT_FALSE(out);
  // The tail is the system's text for ENOENT, so the failed start of the program is reported
  // through the result.
  EXPECT_EQ(out.message(), "could not run git: No such file or directory");
  // This question has no way to report an error, so a git that cannot be started reads as no
  // conflicts.
  EXPECT_FALSE(has_conflicts(repo.root()));
}

// Each stream is trimmed first, and a newline is put between them only when both have text left.
TEST(GitOutputMessage, JoinsTheNonEmptyStreams) {
  struct Case {
    std::string out, err, expected;
  } cases[] = {
      {"  done\n", "", "done"},
      {"", "warning: x", "warning: x"},
      {"\n", "", ""},
      {"a\n", "b", "a\nb"},
  };
  for (const auto& c : cases) {
    GitOutput o;
    o.stdout_bytes = c.out;
    o.stderr_text = c.err;
    EXPECT_EQ(git_output_message(o), c.expected) << c.out << "|" << c.err;
  }
}

TEST_F(RunnerTest, CommitParentsOfRootAndMergeCommits) {
  repo.write("a", "1");
  std::string first = repo.commit_all("first");
  auto none = commit_parents(repo.root(), "HEAD");
  ASSERT_TRUE(none) << none.message();
  // A root commit is a valid answer with no parents, unlike the unknown name at the end, which
  // fails.
  EXPECT_TRUE(none->empty());
  repo.git({"checkout", "-q", "-b", "side"});
  repo.write("b", "2");
  std::string side = repo.commit_all("side");
  repo.git({"checkout", "-q", "main"});
  repo.write("c", "3");
  std::string main_tip = repo.commit_all("main");
  // Both branches have a commit of their own, so this makes a real merge commit instead of a
  // fast-forward. Its first parent is the branch merged into, and the order in the answer matters.
  repo.git({"merge", "-q", "--no-edit", "side"});
  auto two = commit_parents(repo.root(), "HEAD");
  ASSERT_TRUE(two) << two.message();
  EXPECT_EQ(*two, (std::vector<std::string>{main_tip, side}));
  EXPECT_FALSE(commit_parents(repo.root(), "nope"));
}

TEST_F(RunnerTest, HasConflictsOnlyWithUnmergedEntries) {
  EXPECT_FALSE(has_conflicts(repo.root()));
  EXPECT_FALSE(has_conflicts((sandbox.path() / "home").string()));
}

TEST(Pieces, SplitRules) {
  using namespace std::string_view_literals;
  // Empty pieces are dropped, and the line break before A is trimmed away.
  auto trimmed = split_trimmed_pieces("\0\r\nA\0\0B\0"sv, '\0');
  EXPECT_EQ(trimmed, (std::vector<std::string_view>{"A", "B"}));
  // Empty pieces are dropped here too, but a newline inside a piece stays. The literals are split
  // because "\x1ea" would be read as one longer hex escape.
  auto owned = split_owned_pieces("\x1e" "a\nb\x1e\x1e" "c"sv, '\x1e');
  EXPECT_EQ(owned, (std::vector<std::string>{"a\nb", "c"}));
  // A carriage return before the newline is removed, and the blank line in the middle is kept, so
  // positions still match the lines of the text.
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
}

// Exactly one slash joins the two parts, whether or not the root already ends in one.
TEST(RepoPath, ToAbsolute) {
  EXPECT_EQ(repo_path_to_abs("/w/repo", "src/my file.txt"), "/w/repo/src/my file.txt");
  EXPECT_EQ(repo_path_to_abs("/w/repo/", "a"), "/w/repo/a");
  EXPECT_EQ(repo_path_to_abs("/", "a"), "/a");
}

TEST(RepoPath, RelativeByExactPrefix) {
  struct Case {
    const char* root;
    const char* path;
    // Empty text means the path is the root itself; nullopt means it lies outside. "/w/repository"
    // starts with the same letters as "/w/repo" but is outside, because a slash has to follow the
    // root.
    std::optional<std::string> rel;
  } cases[] = {
      {"/w/repo/", "/w/repo/src/a.txt", "src/a.txt"},
      {"/w/repo", "/w/repo", ""},
      {"/w/repo", "/w/repo///", ""},
      {"/w/repo", "/w/repo///src", "src"},
      {"/w/repo", "/w/repository/a.txt", std::nullopt},
      {"/w/repo", "/w/REPO/a.txt", std::nullopt},  // another folder on Linux
      {"/w/repo", "/w/rep", std::nullopt},
      {"/w/repo", "/w/repo/dir\\name", "dir\\name"},  // "\" is part of a Linux name
  };
  for (const auto& c : cases) EXPECT_EQ(relative_by_prefix(c.root, c.path), c.rel) << c.root << " " << c.path;
}

TEST(RepoPath, CanonicalRetryAndErrorText) {
  GitSandbox sandbox;
  TempRepo repo(sandbox.path() / "repo");
  repo.write("src/a.txt", "x");
  std::filesystem::create_directory_symlink(repo.root() + "/src", sandbox.path() / "link");
  // By its text this path is outside the root. It is accepted on the second try, after the link
  // has been resolved to the real src folder.
  auto through_link = repo_relative_path(repo.root(), (sandbox.path() / "link/a.txt").string());
  ASSERT_TRUE(through_link) << through_link.message();
  EXPECT_EQ(*through_link, "src/a.txt");
  auto outside = repo_relative_path(repo.root(), "/elsewhere/a.txt");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.message(), "/elsewhere/a.txt is not inside the repository " + repo.root());
}

}  // namespace
}  // namespace ombrix::git
