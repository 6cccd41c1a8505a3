// GitHub's REST interface through the system's curl: the two addresses (web host and API
// base), the request with the token on curl's standard input, the reading of curl's output,
// the repository record, and the recognising of GitHub remotes. Outside input (curl's output,
// GitHub's JSON, a remote's address) is read leniently: a value of the wrong kind is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/json.h"
#include "common/result.h"

namespace ombrix::git {

inline constexpr const char* kGithubWebHost = "github.com";
inline constexpr const char* kGithubApiBase = "https://api.github.com";

// Where the requests go. The addresses are fixed: a token must never be sent anywhere else.
// Tests may point the client at a server of their own with OMBRIX_GITHUB_API, honoured only
// when it names a loopback address ("http(s)://127.x.y.z[:port]" or "http(s)://[::1][:port]"),
// and beside it OMBRIX_GITHUB_HOST for the web host name (a plain host name, else ignored).
struct GithubEndpoints {
  std::string web_host = kGithubWebHost;
  std::string api_base = kGithubApiBase;  // scheme and host, no trailing "/"
};
GithubEndpoints github_endpoints();

// Whether `base` is an http or https address of a loopback IP, with an optional port and
// nothing after it.
bool is_loopback_base(std::string_view base);

// A token that can go into curl's configuration as it stands: not empty, printable ASCII
// without '"' and '\' (which curl would unescape). Anything else counts as no token.
bool usable_token(std::string_view token);

// A GitHub user or organisation name: ASCII letters, digits and "-", not empty.
bool valid_owner(std::string_view owner);
// A repository name: 1 to 100 ASCII letters, digits, "-", "_" and ".", not "." or "..".
bool valid_repo_name(std::string_view name);

struct GithubRemote {
  std::string owner;
  std::string name;
};

// The owner and name of a GitHub repository address (HTTPS, scp-like SSH or ssh:// form) on
// `web_host`; none when the address is not one.
std::optional<GithubRemote> parse_github_remote(std::string_view url, std::string_view web_host);

struct GithubRepo {
  std::string full_name;
  std::string clone_url;
  std::string html_url;
  bool existed = false;
  bool empty = false;
  bool is_private = false;

  // {"fullName","cloneUrl","htmlUrl","existed","empty","private"} in this order.
  Json to_json() const;
};

// A REST repository object; fields missing or of another kind take their defaults. A just
// created repository (`existed` false) is empty whatever "size" says.
GithubRepo github_repo_from_json(const Json& body, bool existed);

struct ApiResponse {
  std::uint16_t status = 0;  // never 0
  Json body;                 // null when the body is not JSON
};
struct ApiUnauthorised {};
using ApiOutcome = std::variant<ApiResponse, ApiUnauthorised, Error>;

// curl's standard output ("-w" puts the status on the last line), whether curl exited with 0
// and its trimmed standard error, read into the outcome of one request.
ApiOutcome read_api_output(std::string_view out, bool exit_ok, std::string_view err);

// What GitHub says about a refusal: the "message" string of the first "errors" entry that
// has one, else the body's own "message" string, else "".
std::string github_error_message(const Json& body);

// One request: `token` may be empty (no authorisation), `path` begins with "/", `body` is
// JSON text or none. The token goes to curl on its standard input; a token that is not
// `usable_token` is sent as none.
ApiOutcome github_api_request(const GithubEndpoints& endpoints, const std::string& token, std::string_view method,
                              std::string_view path, const std::optional<std::string>& body);

// GET /repos/{owner}/{name}: the repository (existed) on status 200, none for any other
// status or a refused token, or the request's error.
Result<std::optional<GithubRepo>> github_fetch_repo(const GithubEndpoints& endpoints, const std::string& token,
                                                    const std::string& owner, const std::string& name);

}  // namespace ombrix::git
