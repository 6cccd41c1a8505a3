// The stash and history commands through the dispatcher: argument names, the answers' keys
// in their order, and the texts of refusals.
#include <gtest/gtest.h>

#include "support/command_harness.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

// Keeps the order in which the object yields its keys, because the checks below compare order as
// well as names.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The tests reach git through the harness alone, by command name and JSON arguments, as a caller
// of the dispatcher would. The repository is built directly, so a broken command cannot spoil its
// own setup.
class StashHistoryCommandsTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  testing::CommandHarness harness;

  // Unwraps an answer, while its partner below unwraps a refusal, so each call states which of the
  // two it expects.
  Json call(const std::string& name, Json args) { return testing::json_of(harness.call(name, std::move(args))); }
  std::string error(const std::string& name, Json args) { return testing::error_of(harness.call(name, std::move(args))); }
};

TEST_F(StashHistoryCommandsTest, StashRoundTrip) {
  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  repo.write("a.txt", "2\n");
  repo.write("u.txt", "u\n");
  // The new stash is answered by its commit id. The later calls name the stash by that id and not
  // by its position, which shifts as stashes come and go.
  Json id = call("git_stash_push", Json{{"root", repo.root()}, {"message", "work"}, {"untracked", true}});
  ASSERT_TRUE(id.is_string()) << id.dump();

  Json list = call("git_stash_list", Json{{"root", repo.root()}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(keys_of(list[0]),
            (std::vector<std::string>{"sha", "short", "base", "author", "email", "time", "subject", "untracked"}));
  EXPECT_EQ(list[0]["sha"], id);
  // Git puts the branch in front of the message that was given.
  EXPECT_EQ(list[0]["subject"], "On main: work");
  EXPECT_EQ(list[0]["untracked"], true);
  EXPECT_TRUE(list[0]["time"].is_number_integer());

  Json files = call("git_stash_files", Json{{"root", repo.root()}, {"sha", id}});
  // A stash keeps untracked files apart from the tracked changes; here both arrive in one list,
  // with "?" marking the untracked one.
  EXPECT_EQ(files.dump(), Json::array({Json{{"path", repo.path("a.txt")}, {"rel", "a.txt"}, {"status", "M"},
                                            {"origRel", nullptr}},
                                       Json{{"path", repo.path("u.txt")}, {"rel", "u.txt"}, {"status", "?"},
                                            {"origRel", nullptr}}})
                              .dump());

  // Action names are matched exactly, so the capital letter is enough for a refusal, and the stash
  // is still there for the pop that follows.
  EXPECT_EQ(error("git_stash_op", Json{{"root", repo.root()}, {"sha", id}, {"op", "Apply"}}),
            "unknown stash action Apply");
  EXPECT_EQ(call("git_stash_op", Json{{"root", repo.root()}, {"sha", id}, {"op", "pop"}}), "ok");
  EXPECT_EQ(repo.read("u.txt"), "u\n");
  // The pop removed the stash, so its id no longer leads to an entry in the list.
  EXPECT_EQ(error("git_stash_op", Json{{"root", repo.root()}, {"sha", id}, {"op", "drop"}}),
            "That stash no longer exists.");
  EXPECT_EQ(error("git_stash_files", Json{{"root", repo.root()}, {"sha", "abc"}}), "not a commit id");
  EXPECT_EQ(call("git_stash_list", Json{{"root", repo.root()}}), Json::array());
}

// The stash and the later commit change the same line. Conflicts come back as a normal answer and
// not as an error, and the stash stays in the list so that its content is not lost.
TEST_F(StashHistoryCommandsTest, PopWithConflictsAnswersConflicts) {
  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  repo.write("a.txt", "stashed\n");
  Json id = call("git_stash_push", Json{{"root", repo.root()}, {"message", ""}, {"untracked", false}});
  repo.write("a.txt", "other\n");
  repo.commit_all("second");
  EXPECT_EQ(call("git_stash_op", Json{{"root", repo.root()}, {"sha", id}, {"op", "pop"}}), "conflicts");
  EXPECT_EQ(call("git_stash_list", Json{{"root", repo.root()}}).size(), 1u);
}

TEST_F(StashHistoryCommandsTest, HistoryAndCommitFiles) {
  repo.write("a.txt", "1\n");
  repo.commit_all("first");
  repo.write("a.txt", "2\n");
  const std::string head = repo.commit_all("second");

  // A limit of 0 still gives one commit, the newest; two commits touched this file.
  Json log = call("git_log", Json{{"path", repo.path("a.txt")}, {"skip", 0}, {"limit", 0}});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(keys_of(log[0]),
            (std::vector<std::string>{"sha", "short", "author", "email", "time", "summary", "rel", "root"}));
  EXPECT_EQ(log[0]["sha"], head);
  EXPECT_EQ(log[0]["summary"], "second");
  EXPECT_EQ(log[0]["rel"], "a.txt");
  EXPECT_EQ(log[0]["root"], repo.root());
  // A path outside any repository has an empty history and is not an error.
  EXPECT_EQ(call("git_log", Json{{"path", sandbox.home().string()}, {"skip", 0}, {"limit", 30}}), Json::array());
  // A negative number is refused while the arguments are read, and the text names the argument at
  // fault.
  std::string bad = error("git_log", Json{{"path", repo.root()}, {"skip", -1}, {"limit", 30}});
  EXPECT_NE(bad.find("`skip`"), std::string::npos) << bad;

  Json files = call("git_commit_files", Json{{"root", repo.root()}, {"sha", head}});
  EXPECT_EQ(files.dump(),
            Json::array({Json{{"path", repo.path("a.txt")}, {"rel", "a.txt"}, {"status", "M"}, {"origRel", nullptr}}})
                .dump());
  // A shortened hash is refused, even though git itself could resolve it.
  EXPECT_EQ(error("git_commit_files", Json{{"root", repo.root()}, {"sha", head.substr(0, 12)}}), "not a commit id");
  // No remote is set up here, and that gives an empty list instead of an error.
  EXPECT_EQ(call("git_unpushed", Json{{"root", repo.root()}}), Json::array());
}

TEST_F(StashHistoryCommandsTest, ARootWithANulIsRefused) {
  // The length is given because the literal starts with NUL and would otherwise count as empty:
  // one NUL and the ten characters of "/elsewhere" make 11. A C string would end at the NUL and
  // quietly name the real repository, so the root must be refused.
  std::string err = error("git_stash_list", Json{{"root", repo.root() + std::string("\0/elsewhere", 11)}});
  EXPECT_NE(err.find("NUL"), std::string::npos) << err;
}

}  // namespace
}  // namespace ombrix::git
