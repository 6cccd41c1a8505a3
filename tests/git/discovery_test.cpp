/*
 * Checks how folders are matched to git repositories, both by asking git and by reading the disk
 * alone, and when a new repository may be made. Every test starts from a sandbox holding one
 * repository with a commit and one plain folder. A lookup that finds no repository must give an
 * empty optional, not an error; errors are kept for a repository git refuses because of its owner
 * and for an init that is turned down. Tests that hide git through PATH do so only after git has
 * built their repositories.
 */
#include "git/discovery.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;
namespace fs = std::filesystem;

class DiscoveryTest : public ::testing::Test {
 protected:
  // Declared first because the initialisers of repo and plain call sandbox.path(), and members are
  // built in declaration order.
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
  std::string plain = (sandbox.path() / "plain").string();

  void SetUp() override {
    fs::create_directories(plain);
    repo.write("src/a.txt", "a");
    repo.commit_all("first");
  }
};

TEST_F(DiscoveryTest, FindRepoRootOfPathsInAndAroundARepository) {
  struct Case {
    std::string path;
    std::optional<std::string> root;
  } cases[] = {
      {repo.path("src/a.txt"), repo.root()},
      {repo.path("src/gone/deeper/x.txt"), repo.root()},  // nearest existing folder decides
      {repo.root(), repo.root()},
      {repo.path(".git/objects"), std::nullopt},  // git refuses --show-toplevel there
      {plain, std::nullopt},
      {"/no/such/place/at/all", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = find_repo_root(c.path);
    ASSERT_TRUE(found) << c.path << ": " << found.message();
    EXPECT_EQ(*found, c.root) << c.path;
  }
}

TEST_F(DiscoveryTest, RepositoryOfAnotherOwnerAnswersGitsText) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a repository another owner";
  TempRepo foreign(sandbox.path() / "foreign");
  ASSERT_EQ(::system(("chown -R nobody " + foreign.root()).c_str()), 0);
  auto found = find_repo_root(foreign.root());
  ASSERT_FALSE(found);
  EXPECT_NE(found.message().find("detected dubious ownership in repository at '" + foreign.root() + "'"),
            std::string::npos)
      << found.message();
  // The trailing slash must not change the answer: init meets git's ownership refusal instead of
  // treating the folder as new.
  auto init = init_repository(foreign.root() + "/");
  ASSERT_FALSE(init);
  EXPECT_NE(init.message().find("dubious ownership"), std::string::npos);
}

TEST_F(DiscoveryTest, FindRootOnDiskWithoutGit) {
  TempRepo bare(sandbox.path() / "bare.git", false);
  bare.git({"init", "-q", "--bare"});
  repo.git({"worktree", "add", "-q", (sandbox.path() / "linked").string()});
  struct Case {
    std::string path;
    std::optional<std::string> root;
  } cases[] = {
      {repo.path("src/a.txt"), repo.root()},
      {repo.path("src/deleted/x"), repo.root()},
      {(sandbox.path() / "linked/src").string(), (sandbox.path() / "linked").string()},
      {bare.root(), bare.root()},
      {bare.root() + "/refs/heads", bare.root()},
      {repo.path(".git/refs"), repo.path(".git")},  // the git folder has the shape of a bare repository
      {plain, std::nullopt},
  };
  sandbox.env().set("PATH", (sandbox.path() / "nothing").string());  // proves no git runs
  for (const auto& c : cases) EXPECT_EQ(find_root_on_disk(c.path), c.root) << c.path;
}

TEST_F(DiscoveryTest, GitVersionAndMissingGit) {
  auto version = git_version();
  ASSERT_TRUE(version);
  EXPECT_EQ(version->rfind("git version ", 0), 0u) << *version;
  sandbox.env().set("PATH", (sandbox.path() / "nothing").string());
  // Without git the version is absent, and the lookup below succeeds with no root, the same answer
  // a plain folder gets.
  EXPECT_EQ(git_version(), std::nullopt);
  auto found = find_repo_root(repo.root());
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, std::nullopt);
}

TEST_F(DiscoveryTest, InitRules) {
  auto not_folder = init_repository(repo.path("src/a.txt"));
  ASSERT_FALSE(not_folder);
  EXPECT_EQ(not_folder.message(), repo.path("src/a.txt") + " is not a folder");

  // src has no .git of its own, so the refusal comes from the enclosing repository. The check on
  // src/.git shows that nothing was created before the refusal.
  auto inside = init_repository(repo.path("src"));
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.message(), repo.path("src") + " is already in the git repository " + repo.root());
  EXPECT_FALSE(fs::exists(repo.path("src/.git")));

  ASSERT_TRUE(init_repository(plain));
  EXPECT_TRUE(fs::is_directory(plain + "/.git"));
  auto found = find_repo_root(plain);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, plain);
}

}  // namespace
}  // namespace ombrix::git
