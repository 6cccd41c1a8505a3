// Sign-in without Git Credential Manager: the typed token checked with GitHub and kept in the
// keyring, which then answers the accounts and the fills. The keyring tests run inside
// tests/git/keyring_session.sh (the ctest entries git.keyring_session and
// git.keyring_session_without_keyring); run any other way they skip.
#include <gtest/gtest.h>

#include <fstream>

#include "git/github.h"
#include "git/github_credentials.h"
#include "git/keyring.h"
#include "github_fixture.h"
#include "support/command_harness.h"

namespace ombrix::git {
namespace {

using testing::json_response;
using testing::ServerRequest;

constexpr const char* kGood = "ghp_keyringTOKEN77";

class SignInFixture : public testing::GithubFixture {
 public:
  SignInFixture() {
    server.route("/user", [](const ServerRequest& r) {
      if (r.header("authorization") == std::string("Bearer ") + kGood) return json_response(200, R"({"login":"alice"})");
      return json_response(401, R"({"message":"Bad credentials"})");
    });
    server.route("/repos/alice/secret", [](const ServerRequest& r) {
      if (r.header("authorization") == std::string("Bearer ") + kGood)
        return json_response(200, R"({"full_name":"alice/secret","private":true})");
      return json_response(404, R"({"message":"Not Found"})");
    });
  }
  std::string sign_in(const std::optional<std::string>& token) {
    auto r = github_sign_in(work.root(), token, endpoints);
    if (!r) return "error: " + r.message();
    std::string s;
    for (const auto& a : *r) s += a + ";";
    return s;
  }
  std::size_t requests() { return server.requests().size(); }
};

// Whether `needle` stands in any file below `folder`.
bool found_in_files(const std::filesystem::path& folder, const std::string& needle) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    if (testing::read_file(it->path()).find(needle) != std::string::npos) return true;
  }
  return false;
}

class KeyringSessionTest : public ::testing::Test, public SignInFixture {
 protected:
  void SetUp() override {
    if (!std::getenv("OMBRIX_TEST_KEYRING")) GTEST_SKIP() << "runs inside tests/git/keyring_session.sh";
    for (const char* a : {"alice", "bob"}) ASSERT_TRUE(keyring_erase_token(endpoints.web_host, a));
  }
};

TEST_F(KeyringSessionTest, TypedTokenIsCheckedKeptAndUsed) {
  EXPECT_EQ(sign_in(std::nullopt), std::string("error: ") + kTokenNeeded);
  EXPECT_EQ(sign_in("  "), std::string("error: ") + kTokenNeeded);
  EXPECT_EQ(sign_in("bad\"token"), "error: a GitHub token can only use printable characters other than '\"' and '\\'");
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(sign_in("wrong"), "error: GitHub did not accept this token.");
  EXPECT_EQ(sign_in(std::string(" ") + kGood + "\n"), "alice;");

  auto kept = keyring_lookup_token(endpoints.web_host, "alice");
  ASSERT_TRUE(kept) << kept.message();
  EXPECT_EQ(kept->value_or(""), kGood);
  auto accounts = github_accounts(work.root(), endpoints);
  ASSERT_TRUE(accounts);
  EXPECT_EQ(*accounts, (std::vector<std::string>{"alice"}));

  // The quiet fill of a lookup takes the kept token.
  auto repo = github_repo(work.root(), "https://github.com/alice/secret", std::string("alice"), endpoints);
  ASSERT_TRUE(repo) << repo.message();
  ASSERT_TRUE(*repo);
  EXPECT_TRUE((*repo)->is_private);
  auto nobody = github_repo(work.root(), "https://github.com/alice/secret", std::string("bob"), endpoints);
  ASSERT_TRUE(nobody);
  EXPECT_FALSE(*nobody);

  // Neither our files nor the keyring's hold the token as text.
  EXPECT_FALSE(found_in_files(sandbox.path(), kGood));
  if (const char* home = std::getenv("OMBRIX_TEST_KEYRING_HOME")) {
    EXPECT_FALSE(found_in_files(home, kGood));
  }
}

TEST_F(KeyringSessionTest, RefusedTokenIsForgotten) {
  ASSERT_EQ(sign_in(kGood), "alice;");
  server.route("/user/repos", [](const ServerRequest&) { return json_response(401, R"({"message":"Bad credentials"})"); });
  auto made = github_create_repo(work.root(), "n", false, std::nullopt, endpoints);  // the first account is taken
  ASSERT_FALSE(made);
  EXPECT_EQ(made.message(), kTokenRefused);
  EXPECT_EQ(server.requests().back().header("authorization"), std::string("Bearer ") + kGood);
  auto accounts = github_accounts(work.root(), endpoints);
  ASSERT_TRUE(accounts);
  EXPECT_TRUE(accounts->empty());
  auto again = github_create_repo(work.root(), "n", false, std::string("alice"), endpoints);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.message(), "no GitHub sign-in: alice is not signed in");
}

TEST_F(KeyringSessionTest, SignInCommandAnswersNoToken) {
  testing::CommandHarness harness;
  Json answer = testing::json_of(harness.call("github_sign_in", Json{{"root", work.root()}, {"token", kGood}}));
  EXPECT_EQ(answer.dump(), R"(["alice"])");
}

// No Secret Service: no bus at all, or (inside keyring_session.sh --no-keyring) a bus on which
// nothing offers one. Nothing is sent to GitHub and nothing is kept.
class NoKeyringTest : public ::testing::Test, public SignInFixture {
 protected:
  void SetUp() override {
    if (std::getenv("OMBRIX_TEST_KEYRING")) GTEST_SKIP() << "a keyring runs in this session";
    if (!std::getenv("OMBRIX_TEST_BUS_WITHOUT_KEYRING"))
      sandbox.env().set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (sandbox.path() / "no-bus").string());
    // Never write to a keyring this process may already be connected to.
    auto reachable = keyring_accounts(endpoints.web_host);
    if (reachable || reachable.message() != kNoKeyring) GTEST_SKIP() << "a keyring is reachable from this process";
  }
};

TEST_F(NoKeyringTest, SignInCannotBeKept) {
  EXPECT_EQ(sign_in(kGood), std::string("error: ") + kNoKeyring);
  EXPECT_EQ(requests(), 0u);
  auto accounts = github_accounts(work.root(), endpoints);
  ASSERT_TRUE(accounts) << accounts.message();
  EXPECT_TRUE(accounts->empty());
  auto repo = github_repo(work.root(), "https://github.com/alice/secret", std::string("alice"), endpoints);
  ASSERT_TRUE(repo) << repo.message();
  EXPECT_FALSE(*repo);
  auto made = github_create_repo(work.root(), "n", false, std::nullopt, endpoints);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.message(), std::string("no GitHub sign-in: ") + kNoKeyring);
  EXPECT_FALSE(found_in_files(sandbox.path(), kGood));
}

}  // namespace
}  // namespace ombrix::git
