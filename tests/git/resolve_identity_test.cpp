/*
 * Runs two features against real repositories in a sandbox: settling a merge conflict by taking
 * one side's version of a file, and reading or writing the name and email that commits carry. The
 * conflict tests first build a merge that stops halfway, with main checked out, so "ours" is main
 * and "theirs" is side. They then compare the returned word, the file on disk and git's status.
 * The identity tests start from the sandbox's global values and follow which scope, local or
 * global, supplies each value after a change.
 */
#include <gtest/gtest.h>

#include <functional>

#include "git/conflict_side.h"
#include "git/identity.h"
#include "support/git_fixture.h"

namespace ombrix::git {
namespace {

using testing::GitSandbox;
using testing::TempRepo;

class ResolveSideTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  // Declared after the sandbox because it is built from the sandbox's path; members are
  // constructed in this order and destroyed in reverse.
  TempRepo repo{sandbox.path() / "repo"};

  // main modifies f.txt; side does `side_change` to it (a command line run on side).
  void conflict(const std::function<void()>& on_main, const std::function<void()>& on_side) {
    // Neither side is meant to touch this file, which gives the tests a tracked path without a
    // conflict.
    repo.write("base.txt", "b");
    repo.write("f.txt", "base\n");
    repo.commit_all("base");
    // The branch is made before main moves on, so both changes start from the same commit and can
    // collide.
    repo.git({"branch", "side"});
    on_main();
    repo.commit_all("main");
    repo.git({"checkout", "-q", "side"});
    on_side();
    repo.commit_all("side");
    // The branch checked out during the merge decides which side is "ours".
    repo.git({"checkout", "-q", "main"});
    // The merge has to fail, as a merge that succeeds leaves no conflict to resolve.
    ASSERT_FALSE(repo.try_git({"merge", "side"}).ok);
  }
};

TEST_F(ResolveSideTest, TheirsDeletedOursModified) {
  conflict([&] { repo.write("f.txt", "ours\n"); }, [&] { repo.remove("f.txt"); });
  auto kept = resolve_side(repo.root(), repo.path("f.txt"), "ours");
  ASSERT_TRUE(kept) << kept.message();
  EXPECT_EQ(*kept, "kept");
  EXPECT_EQ(repo.read("f.txt"), "ours\n");
  // Our version is what HEAD already holds, so once it is staged there is no difference left to
  // list.
  EXPECT_EQ(repo.short_status(), "");  // resolved and staged, nothing else changed
}

TEST_F(ResolveSideTest, TakingTheDeletingSideRemovesTheFile) {
  conflict([&] { repo.write("f.txt", "ours\n"); }, [&] { repo.remove("f.txt"); });
  auto deleted = resolve_side(repo.root(), repo.path("f.txt"), "theirs");
  ASSERT_TRUE(deleted) << deleted.message();
  EXPECT_EQ(*deleted, "deleted");
  EXPECT_FALSE(repo.exists("f.txt"));
  // The D in the first column means the deletion is staged against HEAD, not merely made on disk.
  EXPECT_EQ(repo.short_status(), "D  f.txt|");
}

TEST_F(ResolveSideTest, BothAddedEitherSideIsKept) {
  conflict([&] { repo.write("added.txt", "mine\n"); }, [&] { repo.write("added.txt", "theirs\n"); });
  auto kept = resolve_side(repo.root(), repo.path("added.txt"), "theirs");
  ASSERT_TRUE(kept) << kept.message();
  EXPECT_EQ(*kept, "kept");
  EXPECT_EQ(repo.read("added.txt"), "theirs\n");
  // The chosen text must reach the index as well as the disk, because the index is what the merge
  // commit will record.
  EXPECT_EQ(repo.staged("added.txt"), "theirs\n");
}

TEST_F(ResolveSideTest, RefusalsChangeNothing) {
  conflict([&] { repo.write("f.txt", "ours\n"); }, [&] { repo.write("f.txt", "theirs\n"); });
  const std::string before = repo.read("f.txt");
  // Side names are matched exactly, including case.
  auto wrong = resolve_side(repo.root(), repo.path("f.txt"), "Ours");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.message(), "unknown side Ours");
  auto outside = resolve_side(repo.root(), "/elsewhere/f.txt", "ours");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.message(), "/elsewhere/f.txt is not inside the repository " + repo.root());
  // A path without a conflict has no separate "theirs" entry in the index. That must not be read
  // as the other side having deleted the file, which is why its existence is checked next.
  auto clean = resolve_side(repo.root(), repo.path("base.txt"), "theirs");
  ASSERT_FALSE(clean);
  EXPECT_EQ(clean.message(), "base.txt has no conflict to resolve");
  EXPECT_TRUE(repo.exists("base.txt"));
  EXPECT_EQ(repo.read("f.txt"), before);
}

class IdentityTest : public ::testing::Test {
 protected:
  GitSandbox sandbox;
  TempRepo repo{sandbox.path() / "repo"};
};

TEST_F(IdentityTest, ScopesOfTheValues) {
  Identity global = read_identity(repo.root());
  ASSERT_TRUE(global.name && global.email);
  EXPECT_EQ(global.name->value, "Test User");
  EXPECT_EQ(global.name->scope, "global");
  EXPECT_EQ(global.email->value, "test@example.com");

  // The tab and the trailing space come back as stored: reading does not trim, while set_identity
  // does. Only the name is set here, so the scope is found for each value on its own and the email
  // stays global.
  repo.git({"config", "--local", "user.name", "Tab\tIn Name "});
  Identity local = read_identity(repo.root());
  EXPECT_EQ(local.name->value, "Tab\tIn Name ");
  EXPECT_EQ(local.name->scope, "local");
  EXPECT_EQ(local.email->scope, "global");

  // Outside a repository there is no local scope, but the global values can still be read.
  Identity outside = read_identity(sandbox.home().string());
  ASSERT_TRUE(outside.name);
  EXPECT_EQ(outside.name->scope, "global");

  // A blank local email hides the global one instead of falling back to it, so the result is no
  // email at all.
  repo.git({"config", "--local", "user.email", "   "});
  EXPECT_EQ(read_identity(repo.root()).email, std::nullopt);  // blank reads as unset
}

TEST_F(IdentityTest, SetLocalLeavesGlobalAlone) {
  ASSERT_TRUE(set_identity(repo.root(), "  Ann  ", " ann@x.org\n", false));
  Identity id = read_identity(repo.root());
  EXPECT_EQ(id.name->value, "Ann");
  EXPECT_EQ(id.name->scope, "local");
  EXPECT_EQ(id.email->value, "ann@x.org");
  // The file itself is searched because read_identity now reports the local name and would not
  // show a changed global one.
  EXPECT_NE(testing::read_file(sandbox.global_config()).find("Test User"), std::string::npos);
}

TEST_F(IdentityTest, SetGlobalRemovesTheLocalValues) {
  ASSERT_TRUE(set_identity(repo.root(), "Local", "l@x", false));
  // In git a local value overrides a global one, so writing "Bob" globally has an effect here only
  // if the local values are removed as well.
  ASSERT_TRUE(set_identity(repo.root(), "Bob", "bob@x.org", true));
  Identity id = read_identity(repo.root());
  EXPECT_EQ(id.name->value, "Bob");
  EXPECT_EQ(id.name->scope, "global");
  EXPECT_EQ(id.email->scope, "global");
  // No local values: the removal runs fail quietly.
  EXPECT_TRUE(set_identity(repo.root(), "Bob", "bob@x.org", true));
}

TEST_F(IdentityTest, BothValuesAreRequired) {
  for (auto [name, email] : {std::pair{"   ", "a@b"}, std::pair{"A", ""}}) {
    auto s = set_identity(repo.root(), name, email, false);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.message(), "commits need both a name and an email");
  }
  // The second case had a usable name, "A". The scope is still global, so both values are checked
  // before either is written.
  EXPECT_EQ(read_identity(repo.root()).name->scope, "global");
}

}  // namespace
}  // namespace ombrix::git
