// GitHub's side: recognising remotes, reading curl's and GitHub's answers, the REST client
// against a loopback server (and once over HTTPS with a test CA), lookups, creation and the
// sign-in through a stand-in Git Credential Manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include "git/github.h"
#include "git/github_credentials.h"
#include "github_fixture.h"
#include "platform/process.h"
#include "support/command_harness.h"

namespace ombrix::git {
namespace {

using testing::json_response;
using testing::ServerRequest;
using testing::ServerResponse;

TEST(GithubRemoteTest, AddressesOfGithubRepositories) {
  struct Case {
    const char* url;
    const char* owner;  // nullptr: not GitHub
    const char* name;
  };
  // An address counts only when exactly an owner and a name follow the host. Surrounding blanks
  // and a final slash are dropped first, then one lower-case ".git": "r.git.git" gives "r.git",
  // while "r.GIT" stays whole. A name that is empty after that, as in "o/.git", or is ".." is
  // refused.
  const Case cases[] = {
      {"https://github.com/o-1/r.x", "o-1", "r.x"},
      {"  https://github.com/o/r.git/  ", "o", "r"},
      {"https://github.com/o/r/", "o", "r"},
      {"https://github.com/o/r.GIT", "o", "r.GIT"},
      {"https://github.com/o/r.git.git", "o", "r.git"},
      {"git@github.com:o/r.git", "o", "r"},
      {"ssh://git@github.com/o/r", "o", "r"},
      {"https://user@github.com/o/r", "o", "r"},
      {"https://gist.github.com/o/r", nullptr, nullptr},   // a subdomain
      {"https://github.com.evil/o/r", nullptr, nullptr},  // a longer host
      {"github.com/o/r", nullptr, nullptr},                // starts the text
      {"https://xgithub.com/o/r", nullptr, nullptr},
      {"https://github.com/o", nullptr, nullptr},
      {"https://github.com/o/", nullptr, nullptr},
      {"https://github.com//r", nullptr, nullptr},
      {"https://github.com/o/r/tree/main", nullptr, nullptr},
      {"https://github.com/o_x/r", nullptr, nullptr},
      {"https://github.com/o/..", nullptr, nullptr},
      {"https://github.com/o/.git", nullptr, nullptr},
      {"https://github.com", nullptr, nullptr},
      {"https://github.com:443/o/r", nullptr, nullptr},  // ":" then "443/o/r" is three levels
      {"https://GitHub.com/o/r", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto got = parse_github_remote(c.url, kGithubWebHost);
    // For refused addresses owner and name are both null, so the loop must leave here before they
    // are compared as text.
    if (!c.owner) {
      EXPECT_FALSE(got) << c.url;
      continue;
    }
    ASSERT_TRUE(got) << c.url;
    EXPECT_EQ(got->owner, c.owner) << c.url;
    EXPECT_EQ(got->name, c.name) << c.url;
  }
  // The longest accepted name has 100 characters; 101 is the first length refused.
  EXPECT_TRUE(parse_github_remote("https://github.com/o/" + std::string(100, 'n'), kGithubWebHost));
  EXPECT_FALSE(parse_github_remote("https://github.com/o/" + std::string(101, 'n'), kGithubWebHost));
}

TEST(GithubRemoteTest, RepositoryRecords) {
  // Only the plain integer 0 means an empty repository. Other spellings of zero (0.0, -0, the text
  // "0"), null and negative sizes count as not empty, so a doubtful answer never passes for an
  // empty repository.
  const std::pair<const char*, bool> sizes[] = {{"0", true},   {"1", false},    {"0.0", false}, {"-0", false},
                                                {"\"0\"", false}, {"null", false}, {"-1", false}};
  for (const auto& [size, empty] : sizes) {
    Json body = Json::parse(std::string(R"({"full_name":"o/r","private":true,"size":)") + size + "}");
    EXPECT_EQ(github_repo_from_json(body, true).empty, empty) << size;
    // With false as the second argument the repository did not exist before, so it is reported
    // empty whatever size says.
    EXPECT_TRUE(github_repo_from_json(body, false).empty) << size;  // just created
  }
  // A field of the wrong type falls back to its default instead of failing: the number 5 and null
  // become empty text, "yes" becomes false, and the absent size means not empty. A body that is no
  // object, as in the check below, yields the defaults throughout.
  GithubRepo odd = github_repo_from_json(Json::parse(R"({"full_name":5,"clone_url":null,"html_url":"h","private":"yes"})"), true);
  EXPECT_EQ(odd.to_json().dump(),
            R"({"fullName":"","cloneUrl":"","htmlUrl":"h","existed":true,"empty":false,"private":false})");
  EXPECT_EQ(github_repo_from_json(Json::array(), true).to_json().dump(),
            R"({"fullName":"","cloneUrl":"","htmlUrl":"","existed":true,"empty":false,"private":false})");
}

TEST(GithubRemoteTest, CurlOutputs) {
  struct Case {
    const char* out;
    bool exit_ok;
    const char* err;
    const char* expect;  // "status:body" or "401" or the error
  };
  // The text after the last line feed is the status and all before it is the body. In "a\nb\n422 "
  // the status is 422 despite the final blank, and the body "a\nb" is no JSON, so it becomes null.
  // A failed exit outweighs a good status, and 0, 65536 and 2x0 are no statuses, which gives the
  // same error as no response.
  const Case cases[] = {
      {"{\"a\":1}\n200", true, "", "200:{\"a\":1}"},
      {"\n200", true, "", "200:null"},   // status line only: an empty body
      {"200", true, "", "200:null"},     // no line feed: all status
      {"not json\n+404", true, "", "404:null"},
      {"x\n401", true, "", "401"},
      {"a\nb\n422 ", true, "", "422:null"},
      {"\n000", false, "curl: (7) Failed to connect", "could not reach GitHub: curl: (7) Failed to connect"},
      {"{}\n200", false, "", "could not reach GitHub: no response"},
      {"{}\n0", true, "", "could not reach GitHub: no response"},
      {"{}\n65536", true, "", "could not reach GitHub: no response"},
      {"{}\n2x0", true, "", "could not reach GitHub: no response"},
      {"", true, "  ", "could not reach GitHub: no response"},
  };
  for (const auto& c : cases) {
    ApiOutcome got = read_api_output(c.out, c.exit_ok, c.err);
    std::string shown;
    // Folds the three alternatives of the outcome into one text, so that a single table can hold
    // them all. std::get<Error> in the last branch would throw if a further alternative were added
    // and not handled here.
    if (auto* r = std::get_if<ApiResponse>(&got)) shown = std::to_string(r->status) + ":" + r->body.dump();
    else if (std::holds_alternative<ApiUnauthorised>(got)) shown = "401";
    else shown = std::get<Error>(got).message;
    EXPECT_EQ(shown, c.expect) << c.out;
  }
  // The first entry of errors whose message is a string wins over the top-level message: "x" and
  // {"code":1} are passed over and "first" is taken. Without such an entry the top message is
  // used, and a body that is no object gives empty text.
  EXPECT_EQ(github_error_message(Json::parse(R"({"message":"top","errors":["x",{"code":1},{"message":"first"}]})")),
            "first");
  EXPECT_EQ(github_error_message(Json::parse(R"({"message":"top","errors":[{"message":3}]})")), "top");
  EXPECT_EQ(github_error_message(Json::parse(R"([1])")), "");
}

TEST(GithubRemoteTest, TokensAndAddressesThatMayBeUsed) {
  for (const char* ok : {"ghp_abc123", "a-b_c.d~!"}) EXPECT_TRUE(usable_token(ok)) << ok;
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone, it would
  // end at "a" and be a usable token. Quotes, backslashes, blanks, control characters and bytes
  // outside ASCII are all refused.
  for (std::string bad : {std::string(), std::string("a\"b"), std::string("a\\b"), std::string("a b"), std::string("a\nb"),
                          std::string("a\tb"), std::string("a\0b", 3), std::string("caf\xc3\xa9")})
    EXPECT_FALSE(usable_token(bad)) << bad;
  for (const char* ok : {"http://127.0.0.1:8080", "https://127.0.0.1", "http://127.1.2.3:1", "http://[::1]:99"})
    EXPECT_TRUE(is_loopback_base(ok)) << ok;
  for (const char* bad : {"https://api.github.com", "http://localhost:80", "http://127.0.0.1:80/x", "ftp://127.0.0.1",
                          "http://127.0.0.1@evil", "http://[::2]:1", "http://127.0.0.1:", "http://10.0.0.1",
                          "http://127.0.0.1:99999999"})
    EXPECT_FALSE(is_loopback_base(bad)) << bad;

  testing::ScopedEnv env;
  // An override that is not loopback is ignored, so the API address falls back to the built-in
  // one, and the web host does as well.
  env.set("OMBRIX_GITHUB_API", "https://evil.example");
  env.set("OMBRIX_GITHUB_HOST", "evil.example");
  GithubEndpoints e = github_endpoints();
  EXPECT_EQ(e.api_base, kGithubApiBase);
  EXPECT_EQ(e.web_host, kGithubWebHost);
  env.set("OMBRIX_GITHUB_API", "http://127.0.0.1:9");
  // The host ends up on a line of the credential request, where this line feed would add a
  // username line of its own. Only the host falls back; the valid API override beside it stays in
  // force.
  env.set("OMBRIX_GITHUB_HOST", "git.test\nusername=x");
  e = github_endpoints();
  EXPECT_EQ(e.api_base, "http://127.0.0.1:9");
  EXPECT_EQ(e.web_host, kGithubWebHost);
}

TEST(GithubRemoteTest, FillAnswers) {
  // Joins the token and the credential text kept for later approval or rejection with "|", so one
  // comparison covers both.
  auto token = [](std::string_view out, bool ok = true) {
    auto t = pick_token(out, ok);
    return t ? t->token + "|" + t->credential_text : std::string("<none>");
  };
  EXPECT_EQ(token("protocol=https\nhost=github.com\nusername=a\npassword=tok\n\n"),
            "tok|protocol=https\nhost=github.com\nusername=a\npassword=tok\n\n");
  EXPECT_EQ(token("password=\npassword=later\n"), "<none>");  // only the first line counts
  EXPECT_EQ(token("password=tok\n", false), "<none>");         // the fill failed
  EXPECT_EQ(token("Password=tok\n"), "<none>");
  EXPECT_EQ(token("password=a\"b\n"), "<none>");  // would break curl's configuration
  // The carriage return is cut from the password line only; "x=1\r" passes through unchanged. The
  // text also gains the blank line that ends a credential description, which the input lacked.
  EXPECT_EQ(token("x=1\r\npassword=t\r\n"), "t|x=1\r\npassword=t\n\n");
  EXPECT_EQ(usable_account(std::string(" bob ")), "bob");
  for (std::string bad : {"", "   ", "a\nb", "a\rb"}) EXPECT_FALSE(usable_account(bad)) << bad;
  EXPECT_FALSE(usable_account(std::nullopt));
  // Without an account the request has no username line at all, rather than an empty one.
  EXPECT_EQ(credential_request("github.com", std::nullopt), "protocol=https\nhost=github.com\n\n");
}

class GithubApiTest : public ::testing::Test, public testing::GithubFixture {
 protected:
  // With a token given, a request that lacks the matching header gets 404 and not 401, as GitHub
  // does for private repositories it will not reveal. The lambda copies body and token because the
  // server calls it after this method has returned.
  void serve_repo(const std::string& path, const std::string& body, const std::string& token = "") {
    server.route(path, [body, token](const ServerRequest& r) {
      if (!token.empty() && r.header("authorization") != "Bearer " + token) return json_response(404, R"({"message":"Not Found"})");
      return json_response(200, body);
    });
  }
  std::size_t requests() { return server.requests().size(); }
};

TEST_F(GithubApiTest, TheTokenTravelsOnlyInTheHeader) {
  server.route("/user", [](const ServerRequest&) { return json_response(200, R"({"login":"alice"})"); });
  server.route("/user/repos", [](const ServerRequest&) { return json_response(201, "{}"); });
  // The four requests are checked by position further down, so their order matters. The third
  // token holds a quote and is therefore unusable: the request is still sent, but without an
  // authorization header.
  ApiOutcome got = github_api_request(endpoints, "tok123", "GET", "/user", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<ApiResponse>(got));
  EXPECT_EQ(std::get<ApiResponse>(got).body["login"], "alice");
  (void)github_api_request(endpoints, "", "GET", "/user", std::nullopt);
  (void)github_api_request(endpoints, "bad\"token", "GET", "/user", std::nullopt);
  (void)github_api_request(endpoints, "tok123", "POST", "/user/repos", R"({"name":"n","private":false})");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok123");
  EXPECT_EQ(seen[0].header("accept"), "application/vnd.github+json");
  EXPECT_EQ(seen[0].header("x-github-api-version"), "2022-11-28");
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_FALSE(seen[1].has_header("authorization"));
  EXPECT_FALSE(seen[2].has_header("authorization"));
  EXPECT_EQ(seen[3].method, "POST");
  EXPECT_EQ(seen[3].body, R"({"name":"n","private":false})");
  EXPECT_EQ(seen[3].header("content-type"), "application/json");
}

TEST_F(GithubApiTest, ARefusedConnection) {
  GithubEndpoints gone{kGithubWebHost, "http://127.0.0.1:1"};  // nothing listens on port 1
  ApiOutcome got = github_api_request(gone, "", "GET", "/user", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Error>(got));
  // 7 is curl's exit code for a failed connection. Only the start is compared because the rest of
  // curl's text varies between versions.
  EXPECT_EQ(std::get<Error>(got).message.rfind("could not reach GitHub: curl: (7)", 0), 0u) << std::get<Error>(got).message;
}

TEST_F(GithubApiTest, PublicRepositoryCostsOneRequestAndNoCredential) {
  install_credential_manager("tok");
  serve_repo("/repos/o/r", R"({"full_name":"o/r","clone_url":"https://github.com/o/r.git","html_url":"https://github.com/o/r","size":0,"private":false})");
  // An account is given, yet the first, anonymous request already succeeds, so the credential
  // manager is never started. The empty log below proves it.
  auto repo = github_repo(work.root(), "git@github.com:o/r.git", std::string("alice"), endpoints);
  ASSERT_TRUE(repo) << repo.message();
  ASSERT_TRUE(*repo);
  EXPECT_EQ((*repo)->to_json().dump(),
            R"({"fullName":"o/r","cloneUrl":"https://github.com/o/r.git","htmlUrl":"https://github.com/o/r","existed":true,"empty":true,"private":false})");
  EXPECT_EQ(requests(), 1u);
  EXPECT_EQ(gcm_calls(), "");

  // A remote on another host is a success with an empty optional, and the request count stays at
  // 1.
  auto not_github = github_repo(work.root(), "https://gitlab.com/o/r", std::string("alice"), endpoints);
  ASSERT_TRUE(not_github);
  EXPECT_FALSE(*not_github);
  EXPECT_EQ(requests(), 1u);
}

TEST_F(GithubApiTest, PrivateRepositoryThroughTheQuietFill) {
  install_credential_manager("tok");
  serve_repo("/repos/o/secret", R"({"full_name":"o/secret","private":true,"size":12})", "tok");
  // The anonymous request gets 404, which leads to a credential fill for the chosen account. The
  // blanks around alice are removed before the name reaches the helper.
  auto repo = github_repo(work.root(), "https://github.com/o/secret", std::string(" alice "), endpoints);
  ASSERT_TRUE(repo) << repo.message();
  ASSERT_TRUE(*repo);
  EXPECT_TRUE((*repo)->is_private);
  EXPECT_FALSE((*repo)->empty);
  std::string calls = gcm_calls();
  EXPECT_NE(calls.find("get GCM_INTERACTIVE=never"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("store"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("erase"), std::string::npos) << calls;
  EXPECT_NE(gcm_input().find("username=alice"), std::string::npos) << gcm_input();

  // No account chosen: no credential process at all, and GitHub does not show it.
  std::filesystem::remove(gcm_log);
  // The log was removed just above, so the empty log checked below speaks for this call alone.
  auto hidden = github_repo(work.root(), "https://github.com/o/secret", std::nullopt, endpoints);
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(*hidden);
  EXPECT_EQ(gcm_calls(), "");
}

class GithubCreateTest : public GithubApiTest {
 protected:
  void SetUp() override { install_credential_manager(kToken); }
  // Turns either result into one text: JSON starting with "{" on success, or "error: " and the
  // message. Tests can then compare whole answers or just the first characters.
  std::string create(const std::string& name, bool is_private = false) {
    auto r = github_create_repo(work.root(), name, is_private, std::nullopt, endpoints);
    return r ? r->to_json().dump() : "error: " + r.message();
  }
  void answer_creation(int status, const std::string& body) {
    // Captured by value, since the handler outlives this call. Calling answer_creation again
    // replaces the earlier answer, which lets one test go through several statuses.
    server.route("/user/repos", [=](const ServerRequest&) { return json_response(status, body); });
  }
  void TearDown() override {
    // Whatever happened, the token never stood in a process's arguments.
    EXPECT_EQ(gcm_calls().find(kToken), std::string::npos);
  }
  static constexpr const char* kToken = "ghp_secret42";
};

TEST_F(GithubCreateTest, CreatedIsEmptyAndApproved) {
  // The answer says size 5, but a repository created just now is reported empty. The name " n "
  // must arrive trimmed in the request body.
  answer_creation(201, R"({"full_name":"alice/n","clone_url":"c","html_url":"h","size":5,"private":true})");
  EXPECT_EQ(create(" n ", true), R"({"fullName":"alice/n","cloneUrl":"c","htmlUrl":"h","existed":false,"empty":true,"private":true})");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"name":"n","private":true})");
  EXPECT_EQ(seen[0].header("authorization"), std::string("Bearer ") + kToken);
  std::string calls = gcm_calls();
  // Creation is the user's own action, so the fill leaves GCM_INTERACTIVE unset and the manager
  // may ask. Once GitHub has accepted the token, the credential is approved, which the helper sees
  // as store.
  EXPECT_NE(calls.find("get GCM_INTERACTIVE=unset"), std::string::npos) << calls;
  EXPECT_NE(calls.find("store"), std::string::npos) << calls;
}

TEST_F(GithubCreateTest, RefusedTokenIsRejected) {
  answer_creation(401, R"({"message":"Bad credentials"})");
  EXPECT_EQ(create("n"), std::string("error: ") + kTokenRefused);
  // A 401 means the token itself is bad, so git is told to reject it and the helper gets erase.
  // Otherwise the next attempt would be handed the same token again.
  EXPECT_NE(gcm_calls().find("erase"), std::string::npos);
  EXPECT_EQ(gcm_calls().find("store"), std::string::npos);
}

TEST_F(GithubCreateTest, RefusalsNameStatusAndMessage) {
  answer_creation(403, R"({"message":"Resource not accessible"})");
  EXPECT_EQ(create("n"), "error: GitHub refused to create the repository (403: Resource not accessible). Your sign-in may "
                         "not be allowed to create repositories.");
  answer_creation(422, R"({"message":"Validation Failed","errors":[{"message":"name is too long"}]})");
  EXPECT_EQ(create("n"), "error: GitHub could not create the repository (422): name is too long");
  // This body is no JSON, so no message can be read and the text ends after the colon. None of the
  // three refusals proves the token good or bad, hence neither store nor erase may appear in the
  // log.
  answer_creation(500, "oops");
  EXPECT_EQ(create("n"), "error: GitHub could not create the repository (500): ");
  std::string calls = gcm_calls();
  EXPECT_EQ(calls.find("store"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("erase"), std::string::npos) << calls;
}

TEST_F(GithubCreateTest, AlreadyExistingRepositoryOfTheUser) {
  // This 422 starts a second path: GET /user gives the login, then GET /repos/alice/n fetches the
  // repository, which is returned with existed true. That route demands the token, so success also
  // shows that the token is sent along.
  answer_creation(422, R"({"message":"Validation Failed","errors":[{"resource":"Repository","message":"name already exists on this account"}]})");
  server.route("/user", [](const ServerRequest&) { return json_response(200, R"({"login":"alice"})"); });
  serve_repo("/repos/alice/n", R"({"full_name":"alice/n","size":0})", kToken);
  EXPECT_EQ(create("n"), R"({"fullName":"alice/n","cloneUrl":"","htmlUrl":"","existed":true,"empty":true,"private":false})");
  EXPECT_NE(gcm_calls().find("store"), std::string::npos);

  // A login that is no valid owner never enters a request path.
  server.route("/user", [](const ServerRequest&) { return json_response(200, R"({"login":"../../orgs/x"})"); });
  std::size_t before = requests();
  // When the login cannot be used, the answer falls back to the error of the original POST.
  EXPECT_EQ(create("n"), "error: GitHub could not create the repository (422): name already exists on this account");
  EXPECT_EQ(requests(), before + 2);  // the POST and GET /user only
}

TEST_F(GithubCreateTest, NamesOutsideTheRuleStartNothing) {
  // Names are checked before any credential or network use, which the two empty counts below
  // confirm. Only "." and ".." as whole names are refused for their dots; "a..b" passes, as do
  // exactly 100 characters.
  for (std::string bad : {std::string(101, 'a'), std::string(".."), std::string("."), std::string("a b"), std::string("  ")})
    EXPECT_EQ(create(bad), std::string("error: ") + kBadRepoName) << bad;
  EXPECT_EQ(requests(), 0u);
  EXPECT_EQ(gcm_calls(), "");
  answer_creation(201, "{}");
  EXPECT_EQ(create(std::string(100, 'a')).rfind("{", 0), 0u);
  EXPECT_EQ(create("a..b").rfind("{", 0), 0u);
}

TEST_F(GithubCreateTest, NoTokenFromTheCredentialManager) {
  testing::write_file(token_file, "");
  std::string got = create("n");
  EXPECT_EQ(got.rfind("error: no GitHub sign-in: ", 0), 0u) << got;
  EXPECT_EQ(requests(), 0u);
}

TEST_F(GithubApiTest, SignInAndAccountsThroughTheCredentialManager) {
  install_credential_manager("tok");
  testing::write_file(accounts_file, "  bob \r\n\n");
  auto listed = github_accounts(work.root(), endpoints);
  ASSERT_TRUE(listed) << listed.message();
  EXPECT_EQ(*listed, (std::vector<std::string>{"bob"}));
  auto signed_in = github_sign_in(work.root(), std::string("ignored"), endpoints);
  ASSERT_TRUE(signed_in) << signed_in.message();
  EXPECT_EQ(*signed_in, (std::vector<std::string>{"bob", "alice"}));  // the whole list
  EXPECT_NE(gcm_calls().find("github login GCM_INTERACTIVE=unset"), std::string::npos);
  EXPECT_EQ(gcm_calls().find("ignored"), std::string::npos);

  testing::CommandHarness harness;
  EXPECT_EQ(testing::json_of(harness.call("github_accounts_list", Json{{"root", work.root()}})).dump(),
            R"(["bob","alice"])");
}

TEST_F(GithubApiTest, CommandsOnTheWire) {
  serve_repo("/repos/o/r", R"({"full_name":"o/r"})");
  testing::CommandHarness harness;
  // The command takes no endpoints, so it finds the loopback server through the environment set by
  // the fixture. A null account and a left-out one are both accepted, and a remote that is not
  // GitHub's gives null rather than an error.
  Json repo = testing::json_of(
      harness.call("github_repo", Json{{"root", work.root()}, {"url", "https://github.com/o/r"}, {"account", nullptr}}));
  EXPECT_EQ(repo["fullName"], "o/r");
  EXPECT_EQ(testing::json_of(harness.call("github_repo", Json{{"root", work.root()}, {"url", "/local/path"}})), nullptr);
  EXPECT_EQ(testing::error_of(harness.call("github_create_repo",
                                           Json{{"root", work.root()}, {"name", ".."}, {"private", false}})),
            kBadRepoName);
}

// One request over HTTPS, with a certificate from a test CA that curl trusts only through
// CURL_CA_BUNDLE. openssl's small web server answers files below its folder.
class GithubHttpsTest : public ::testing::Test, public testing::GithubFixture {
 protected:
  void SetUp() override {
    auto dir = sandbox.path() / "tls";
    std::filesystem::create_directories(dir / "www/repos/o");
    testing::write_file(dir / "www/repos/o/r", R"({"full_name":"o/r","private":false})");
    // curl compares an IP address in the URL with the certificate's subjectAltName, so the leaf
    // needs this entry besides its CN.
    testing::write_file(dir / "ext", "subjectAltName=IP:127.0.0.1\n");
    // Runs openssl inside dir, which is why the key and certificate names below have no folder.
    // The order is fixed: the CA first, then the leaf's request, then the signature that needs
    // both.
    auto openssl = [&](std::vector<std::string> args) {
      auto out = platform::run_process(platform::ProcessSpec{"openssl", std::move(args), dir});
      ASSERT_TRUE(out && out->status.success()) << (out ? out->err : out.message());
    };
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
             "-out", "ca.pem", "-days", "2", "-subj", "/CN=Ombrix Test CA"});
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "leaf.key", "-out",
             "leaf.csr", "-subj", "/CN=127.0.0.1"});
    openssl({"x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "leaf.pem", "-days", "2", "-extfile", "ext"});
    ca = (dir / "ca.pem").string();
    // Port 0 lets the system pick a free port. -WWW serves files relative to the working folder,
    // so GET /repos/o/r returns www/repos/o/r, and the certificate lies one folder up.
    auto spawned = platform::ChildProcess::spawn(platform::ProcessSpec{
        "openssl", {"s_server", "-accept", "0", "-cert", "../leaf.pem", "-key", "../leaf.key", "-WWW"}, dir / "www"});
    ASSERT_TRUE(spawned) << spawned.message();
    tls_server = *spawned;
    // It names its port on a line of its own ("ACCEPT [::]:PORT").
    server_out = tls_server->take_stdout();
    platform::UniqueFd& out = server_out;
    std::string line;
    // Reads byte by byte until a complete line starting with ACCEPT is there. Any other finished
    // line is dropped when the next byte arrives. While line is empty the first condition is
    // already true, so back() is not called on it; the end of output leaves the loop and fails the
    // colon check.
    for (char c; line.rfind("ACCEPT", 0) != 0 || line.back() != '\n';) {
      if (::read(out.get(), &c, 1) != 1) break;
      if (!line.empty() && line.back() == '\n') line.clear();
      line += c;
    }
    // The last colon is needed because the address "[::]" contains colons itself; std::stoi then
    // stops at the line feed.
    auto colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    port = std::stoi(line.substr(colon + 1));
  }
  void TearDown() override {
    // Runs even when SetUp failed before the server was started, so the pointer may be null.
    if (tls_server) tls_server->kill_tree();
  }
  std::shared_ptr<platform::ChildProcess> tls_server;
  platform::UniqueFd server_out;  // kept open: it writes a line per connection
  std::string ca;
  int port = 0;
};

TEST_F(GithubHttpsTest, TrustsOnlyTheConfiguredAuthority) {
  GithubEndpoints tls{kGithubWebHost, "https://127.0.0.1:" + std::to_string(port)};
  ASSERT_TRUE(is_loopback_base(tls.api_base));
  sandbox.env().set("CURL_CA_BUNDLE", ca);
  auto repo = github_fetch_repo(tls, "", "o", "r");
  ASSERT_TRUE(repo) << repo.message();
  ASSERT_TRUE(*repo);
  EXPECT_EQ((*repo)->full_name, "o/r");

  sandbox.env().set("CURL_CA_BUNDLE", "/etc/ssl/certs/ca-certificates.crt");
  // The same server and the same request, with only the trusted authorities changed. 60 is curl's
  // exit code for a certificate it cannot verify, so the failure is one of trust and not of
  // connection.
  auto untrusted = github_fetch_repo(tls, "", "o", "r");
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.message().rfind("could not reach GitHub: curl: (60)", 0), 0u) << untrusted.message();
}

}  // namespace
}  // namespace ombrix::git
