// The comparison commands through the dispatcher: argument names, a null right side, the
// answers' keys in their order and the refusals' texts.
#include <gtest/gtest.h>

#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// Lists the keys in the order the object yields them. The expected lists are not alphabetical, so
// these checks hold only while Json keeps the order of insertion.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// a.txt holds "1" on old, "2" on main and "3" on disk, so each pair of sides differs in this one
// file.
TEST(RevisionsCommands, CompareAndMergeBase) {
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;
  repo.write("a.txt", "1\n");
  const std::string first = repo.commit_all("first");
  repo.git({"branch", "old"});
  repo.write("a.txt", "2\n");
  repo.commit_all("second");
  repo.write("a.txt", "3\n");

  // A JSON null on the right asks for the working tree.
  Json tree = testing::json_of(harness.call("git_diff_files", Json{{"root", repo.root()}, {"left", "old"}, {"right", nullptr}}));
  ASSERT_TRUE(tree.is_object()) << tree.dump();
  // All nine keys are present even when right or head is null, so a reader need not test for
  // missing ones.
  EXPECT_EQ(keys_of(tree), (std::vector<std::string>{"left", "right", "head", "files", "insertions", "deletions", "ahead",
                                                      "behind", "untracked"}));
  EXPECT_EQ(keys_of(tree["left"]), (std::vector<std::string>{"sha", "short", "parents", "author", "email", "time", "refs",
                                                              "summary", "stash"}));
  EXPECT_EQ(tree["left"]["sha"], first);
  EXPECT_TRUE(tree["left"]["time"].is_number_integer());
  EXPECT_EQ(tree["left"]["stash"], false);
  EXPECT_TRUE(tree["right"].is_null());
  EXPECT_TRUE(tree["head"].is_string());
  // Comparing the dumped text also checks the order of the keys and that origRel is written as
  // null instead of being left out.
  EXPECT_EQ(tree["files"].dump(),
            Json::array({Json{{"path", repo.path("a.txt")}, {"rel", "a.txt"}, {"status", "M"}, {"origRel", nullptr}}}).dump());
  // The commit "second" is on the current branch but not on old.
  EXPECT_EQ(tree["ahead"], 1);

  // "right" may also be left out.
  Json both = testing::json_of(harness.call("git_diff_files", Json{{"root", repo.root()}, {"left", "old"}, {"right", "main"}}));
  // With a revision on the right the two fields swap roles: right becomes an object and head
  // becomes null.
  EXPECT_TRUE(both["right"].is_object());
  EXPECT_TRUE(both["head"].is_null());
  Json missing = testing::json_of(harness.call("git_diff_files", Json{{"root", repo.root()}, {"left", "old"}}));
  EXPECT_TRUE(missing["right"].is_null());

  // The refusal reaches the caller word for word, with nothing added by the dispatcher.
  EXPECT_EQ(testing::error_of(harness.call("git_diff_files", Json{{"root", repo.root()}, {"left", "-p"}, {"right", nullptr}})),
            "\"-p\" is not a valid branch name.");
  // old is an ancestor of main, so the merge base is the commit of old itself, answered as a plain
  // string.
  EXPECT_EQ(testing::json_of(harness.call("git_merge_base", Json{{"root", repo.root()}, {"left", "old"}, {"right", "main"}})),
            first);
  EXPECT_EQ(testing::error_of(harness.call("git_merge_base", Json{{"root", repo.root()}, {"left", "v9"}, {"right", "main"}})),
            "\"v9\" is not a branch in this repository.");
}

}  // namespace
}  // namespace ombrix::git
