// The git commands through the dispatcher: argument names, answers' member order and nulls.
#include <gtest/gtest.h>

#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// Each test calls commands by name with JSON arguments, as a client would. json_of takes the
// answer of a call that should succeed, error_of the text of one that should fail.
class GitCommandsTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;
};

TEST_F(GitCommandsTest, StatusRecordOnTheWire) {
  repo.write("a.txt", "1");
  repo.commit_all("first");
  repo.write("a.txt", "2");
  Json st = testing::json_of(harness.call("git_status", Json{{"path", repo.path("a.txt")}}));
  std::vector<std::string> keys;
  // Collects the names by iteration to pin their order. The expected order is not alphabetical, so
  // Json has to keep members in the order they were added.
  for (auto it = st.begin(); it != st.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "branch", "head", "upstream", "upstreamGone", "ahead", "behind",
                                            "operation", "operationMessage", "operationStep", "files", "remotes",
                                            "stash", "stashCount", "headParents"}));
  EXPECT_EQ(st["root"], repo.root());
  EXPECT_EQ(st["upstream"], nullptr);
  // The only commit is a root commit, hence no parents.
  EXPECT_EQ(st["headParents"], 0);
  // Comparing dumped text pins the member order inside the record too. The second write was not
  // staged, so the index side is "." and only the worktree side is "M".
  EXPECT_EQ(st["files"].dump(),
            Json::array({Json{{"path", repo.path("a.txt")}, {"origPath", nullptr}, {"index", "."}, {"worktree", "M"},
                              {"conflicted", false}, {"untracked", false}}})
                .dump());
  // The sandbox's home lies outside the repository: the answer is null, not an error.
  EXPECT_EQ(testing::json_of(harness.call("git_status", Json{{"path", sandbox.home().string()}})), nullptr);
}

TEST_F(GitCommandsTest, WorkingTreeRoundTrip) {
  repo.write("a.txt", "1");
  EXPECT_EQ(testing::json_of(harness.call("git_stage", Json{{"root", repo.root()}, {"paths", {repo.path("a.txt")}}})),
            nullptr);
  // Depends on the stage call above; with nothing staged, git would refuse to commit.
  Json made = testing::json_of(harness.call("git_commit", Json{{"root", repo.root()}, {"message", "m"}, {"amend", false}}));
  EXPECT_EQ(made["summary"], "m");
  EXPECT_EQ(made.begin().key(), "sha");
  Json shown = testing::json_of(harness.call("git_show", Json{{"path", repo.path("a.txt")}, {"rev", "HEAD"}}));
  EXPECT_EQ(shown.dump(), R"({"text":"1","binary":false,"encoding":"UTF-8"})");
  Json id = testing::json_of(harness.call("git_identity", Json{{"root", repo.root()}}));
  // Both scopes are global because the test identity comes from the user's configuration and not
  // from this repository's own.
  EXPECT_EQ(id.dump(), R"({"name":"Test User","email":"test@example.com","nameScope":"global","emailScope":"global"})");
  EXPECT_EQ(testing::json_of(harness.call("git_find_root", Json{{"path", repo.path("a.txt")}})), repo.root());
  EXPECT_TRUE(testing::json_of(harness.call("git_available")).is_string());
  // Nothing is in conflict here, so the side's name must be checked before the state of the path.
  EXPECT_EQ(testing::error_of(harness.call("git_resolve_side",
                                           Json{{"root", repo.root()}, {"path", repo.path("a.txt")}, {"side", "mine"}})),
            "unknown side mine");
}

// A NUL would end the path where git reads its list of paths: "a.txt\0secret.txt" staged both.
TEST_F(GitCommandsTest, ANulInAPathOrRevisionIsRefusedAndRunsNothing) {
  repo.write("a.txt", "1");
  repo.write("secret.txt", "s");
  // The NUL is added as a one-character string, since appending the literal "\0secret.txt" would
  // stop at its first byte and add nothing.
  const std::string joined = repo.path("a.txt") + std::string(1, '\0') + "secret.txt";
  for (const char* command : {"git_stage", "git_discard", "git_unstage"}) {
    std::string err = testing::error_of(harness.call(command, Json{{"root", repo.root()}, {"paths", {joined}}}));
    EXPECT_NE(err.find("NUL"), std::string::npos) << command << ": " << err;
  }
  // There is no commit yet, so this compares the index with an empty tree; an empty answer means
  // that neither file was staged.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
  EXPECT_EQ(repo.read("secret.txt"), "s");
  // The length of 15 is 4 for HEAD, 1 for the NUL and 10 for "--output=x". Without it the string
  // would end at the NUL and be an ordinary HEAD.
  std::string err = testing::error_of(
      harness.call("git_show", Json{{"path", repo.path("a.txt")}, {"rev", std::string("HEAD\0--output=x", 15)}}));
  EXPECT_NE(err.find("NUL"), std::string::npos) << err;
}

TEST_F(GitCommandsTest, MissingArgumentsNameTheArgument) {
  // The root is given, so the missing paths are the only thing to complain about. The message must
  // name both the argument and the command.
  std::string err = testing::error_of(harness.call("git_stage", Json{{"root", repo.root()}}));
  EXPECT_NE(err.find("`paths`"), std::string::npos) << err;
  EXPECT_NE(err.find("git_stage"), std::string::npos) << err;
}

}  // namespace
}  // namespace ombrix::git
