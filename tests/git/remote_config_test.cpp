// Adding remotes and pointing them elsewhere, with the old remote-tracking references gone.
#include <gtest/gtest.h>

#include "git/remotes.h"
#include "remote_fixture.h"
#include "support/command_harness.h"

namespace ombrix::git {
namespace {

using testing::trimmed_text;

// The remote fixture's constructor has already pushed main to a bare repository as "origin", so
// each test starts with one remote and the reference refs/remotes/origin/main.
class RemoteConfigTest : public ::testing::Test, public testing::RemoteFixture {
 protected:
  // Gives full names, one on each line in name order, with the last newline cut so that a single
  // reference can be compared as a whole.
  std::string refs(const std::string& prefix = "refs/remotes/") {
    return trimmed_text(work.git({"for-each-ref", "--format=%(refname)", prefix}));
  }
  std::string url_of(const std::string& name) {
    auto r = work.try_git({"config", "--get", "remote." + name + ".url"});
    return r.ok ? trimmed_text(r.out) : "<none>";
  }
};

TEST_F(RemoteConfigTest, BlankNamesAndAddressesAreRefusedBeforeGit) {
  // Spaces and tabs alone count as blank, and one blank value out of two is enough for a refusal.
  const std::pair<std::string, std::string> cases[] = {{"", "x"}, {"  ", "x"}, {"n", ""}, {"n", " \t "}, {" ", " "}};
  for (const auto& [name, url] : cases) {
    auto added = add_remote(work.root(), name, url);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.message(), "a remote needs a name and a URL");
    auto set = set_remote_url(work.root(), name, url);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.message(), "a remote needs a name and a URL");
  }
  // Still only origin: none of the refused calls left a remote behind.
  EXPECT_EQ(trimmed_text(work.git({"remote"})), "origin");
}

TEST_F(RemoteConfigTest, AddTrimsAndLetsGitRefuse) {
  // Both values lose the white space around them, including the newline after the path.
  ASSERT_TRUE(add_remote(work.root(), "  upstream ", " " + bare.root() + "\n"));
  EXPECT_EQ(url_of("upstream"), bare.root());

  auto twice = add_remote(work.root(), "upstream", "/elsewhere");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.message(), "error: remote upstream already exists.");
  // "--" keeps a dash-name from reading as an option: it is added as a name.
  ASSERT_TRUE(add_remote(work.root(), "-v", bare.root()));
  EXPECT_EQ(url_of("-v"), bare.root());
  auto bad = add_remote(work.root(), "a b", "/x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(), "fatal: 'a b' is not a valid remote name");
}

TEST_F(RemoteConfigTest, SetUrlDeletesThatRemotesReferencesOnly) {
  // origin is fetched and has its default-branch pointer; "origin/x" is another remote whose
  // references share the prefix.
  work.git({"remote", "set-head", "origin", "main"});
  work.git({"remote", "add", "origin/x", bare.root()});
  work.git({"fetch", "-q", "origin/x"});
  // These two checks prove that the references exist beforehand; otherwise their absence later
  // would show nothing about the deletion.
  ASSERT_NE(refs().find("refs/remotes/origin/HEAD"), std::string::npos);
  ASSERT_NE(refs().find("refs/remotes/origin/x/main"), std::string::npos);

  // Nothing exists at the new address, so the change must succeed without contacting it.
  ASSERT_TRUE(set_remote_url(work.root(), "origin", "/new/place.git"));
  EXPECT_EQ(url_of("origin"), "/new/place.git");
  // Comparing the whole list shows that origin/main and origin/HEAD are both gone and that
  // origin/x/main is all that remains.
  EXPECT_EQ(refs(), "refs/remotes/origin/x/main");
  // Local branches and their upstream settings stay.
  EXPECT_EQ(trimmed_text(work.git({"config", "branch.main.remote"})), "origin");
  EXPECT_EQ(trimmed_text(work.git({"rev-parse", "main"})), remote_tip());
}

TEST_F(RemoteConfigTest, SetUrlWithoutReferencesAndOfNoRemote) {
  ASSERT_TRUE(add_remote(work.root(), "fresh", "/a"));
  // A remote that was never fetched has no references, and having nothing to delete must not turn
  // the change into a failure.
  ASSERT_TRUE(set_remote_url(work.root(), "fresh", "/b"));
  EXPECT_EQ(url_of("fresh"), "/b");

  // Taken before the failing call, to show that references are not deleted when git refuses the
  // new address.
  const std::string before = refs();
  auto missing = set_remote_url(work.root(), "nobody", "/c");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "error: No such remote 'nobody'");
  EXPECT_EQ(refs(), before);
}

TEST_F(RemoteConfigTest, DeletionScriptLeavesLongerRemotesAlone) {
  std::string out = "refs/remotes/o/main\r\nrefs/remotes/o/x/main\n\nrefs/remotes/o/xy\n";
  // The last argument lists the known remotes. With "o/x" among them, o/x/main belongs to that
  // remote and is left out, while o/xy stays a branch of "o" because the match ends at a slash.
  // The carriage return and the blank line leave no trace in the script.
  EXPECT_EQ(remote_ref_deletions(out, "o", {"o", "o/x"}), "delete refs/remotes/o/main\ndelete refs/remotes/o/xy\n");
  // Without a remote "o/x" the same reference is simply the branch x/main of "o", so it is deleted
  // too.
  EXPECT_EQ(remote_ref_deletions(out, "o", {"o"}),
            "delete refs/remotes/o/main\ndelete refs/remotes/o/x/main\ndelete refs/remotes/o/xy\n");
}

TEST_F(RemoteConfigTest, CommandsOnTheWire) {
  testing::CommandHarness harness;
  // Success is answered with JSON null. The second command depends on this one, as it changes the
  // address of the remote "u" added here.
  EXPECT_EQ(testing::json_of(harness.call("git_add_remote", Json{{"root", work.root()}, {"name", "u"}, {"url", "/u"}})),
            nullptr);
  EXPECT_EQ(
      testing::json_of(harness.call("git_set_remote_url", Json{{"root", work.root()}, {"name", "u"}, {"url", "/v"}})),
      nullptr);
  EXPECT_EQ(url_of("u"), "/v");
}

}  // namespace
}  // namespace ombrix::git
