/*
 * Runs each GitHub REST request as one curl process and turns the result into a response, a
 * refused sign-in or an error. github_api_request builds the command line, feeds the authorization
 * header through standard input and hands the finished run to read_api_output, which separates
 * status from body; the JSON readers then pick fields from that body. Beside this path stand the
 * checks on owners, names, tokens and addresses that decide what may enter a URL or curl's
 * configuration. No state is shared, and github_endpoints reads the environment anew on each call.
 */
#include "git/github_api.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>

#include "common/trim.h"
#include "git/runner.h"
#include "http/send.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// Plain ranges do not depend on the locale, and a byte above 127 is simply false, where
// std::isalnum would need a cast first.
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A host name as it may stand on the credential request's "host=" line and in a remote's
// address: letters, digits, "." and "-", optionally a ":port".
bool plain_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host)
    if (!ascii_alnum(c) && c != '.' && c != '-' && c != ':') return false;
  return true;
}

// An unset variable and an empty one look the same to the callers, which test for emptiness.
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The runner says "git" in its two texts; here the program is curl.
std::string curl_runner_text(std::string text) {
  // The first letter tells the two prefixes apart: "git: timed out" becomes "curl: timed out", and
  // a text with neither prefix passes through unchanged.
  for (std::string_view prefix : {"could not run git: ", "git: "}) {
    if (text.compare(0, prefix.size(), prefix) == 0) {
      std::string rest = text.substr(prefix.size());
      return (prefix.front() == 'c' ? "could not run curl: " : "curl: ") + rest;
    }
  }
  return text;
}

}  // namespace

// Judges the text alone, without a name lookup, so "localhost" is refused although it usually
// leads to the same machine.
bool is_loopback_base(std::string_view base) {
  std::string_view rest;
  if (base.substr(0, 7) == "http://")
    rest = base.substr(7);
  else if (base.substr(0, 8) == "https://")
    rest = base.substr(8);
  else
    return false;
  std::string_view host = rest, port;
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return false;
    host = rest.substr(1, close - 1);
    // The port keeps its colon in both branches: "[::1]:8080" leaves ":8080", and an empty rest
    // means no port was given.
    port = rest.substr(close + 1);
    if (host != "::1") return false;
  } else {
    std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    in_addr addr{};
    if (inet_pton(AF_INET, std::string(host).c_str(), &addr) != 1) return false;
    if ((ntohl(addr.s_addr) >> 24) != 127) return false;
  }
  if (port.empty()) return true;
  // The size counts the colon, so one to five digits are accepted: ":" is too short and ":65535"
  // just fits.
  if (port.front() != ':' || port.size() < 2 || port.size() > 6) return false;
  for (char c : port.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

GithubEndpoints github_endpoints() {
  GithubEndpoints e;
  std::string api = env_text("OMBRIX_GITHUB_API");
  // Returning here keeps both defaults, so OMBRIX_GITHUB_HOST has no effect without an accepted
  // API address.
  if (api.empty() || !is_loopback_base(api)) return e;
  e.api_base = api;
  std::string host = env_text("OMBRIX_GITHUB_HOST");
  if (plain_host(host)) e.web_host = host;
  return e;
}

bool usable_token(std::string_view token) {
  if (token.empty()) return false;
  for (char c : token) {
    auto u = static_cast<unsigned char>(c);
    // The range leaves out blanks and control characters. A line break would end the header line
    // in curl's configuration and begin another option.
    if (u < 0x21 || u > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

bool valid_owner(std::string_view owner) {
  if (owner.empty()) return false;
  for (char c : owner)
    if (!ascii_alnum(c) && c != '-') return false;
  return true;
}

bool valid_repo_name(std::string_view name) {
  // "." and ".." consist of allowed characters but would act as path steps in the request's URL.
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (char c : name)
    if (!ascii_alnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

std::optional<GithubRemote> parse_github_remote(std::string_view url, std::string_view web_host) {
  url = trim_blanks(url);
  if (web_host.empty()) return std::nullopt;
  std::size_t at = url.find(web_host);
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  bool after_slashes = at >= 2 && url.substr(at - 2, 2) == "//";
  if (!after_slashes && url[at - 1] != '@') return std::nullopt;
  std::size_t end = at + web_host.size();
  // The separator must follow at once, so "github.com.example/o/r" is no match.
  if (end >= url.size() || (url[end] != '/' && url[end] != ':')) return std::nullopt;
  std::string_view rest = url.substr(end + 1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Trailing slashes are gone by now, so "r.git/" also becomes "r". One ".git" is removed, not
  // several.
  if (rest.size() >= 4 && rest.substr(rest.size() - 4) == ".git") rest.remove_suffix(4);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  // The name takes everything after the first slash; in "o/r/issues" it is "r/issues", which
  // valid_repo_name refuses.
  std::string_view owner = rest.substr(0, slash), name = rest.substr(slash + 1);
  if (!valid_owner(owner) || !valid_repo_name(name)) return std::nullopt;
  return GithubRemote{std::string(owner), std::string(name)};
}

Json GithubRepo::to_json() const {
  Json j = Json::object();
  j["fullName"] = full_name;
  j["cloneUrl"] = clone_url;
  j["htmlUrl"] = html_url;
  j["existed"] = existed;
  j["empty"] = empty;
  j["private"] = is_private;
  return j;
}

GithubRepo github_repo_from_json(const Json& body, bool existed) {
  GithubRepo repo;
  repo.existed = existed;
  auto text = [&](const char* key) -> std::string {
    if (!body.is_object()) return {};
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return {};
    // GitHub's JSON is UTF-8; anything else reaches the page repaired.
    return text::to_valid_utf8(it->get_ref<const std::string&>());
  };
  repo.full_name = text("full_name");
  repo.clone_url = text("clone_url");
  repo.html_url = text("html_url");
  if (body.is_object()) {
    auto priv = body.find("private");
    if (priv != body.end() && priv->is_boolean()) repo.is_private = priv->get<bool>();
  }
  if (!existed) {
    repo.empty = true;
  } else if (body.is_object()) {
    auto size = body.find("size");
    // A missing size, or one that is not an unsigned number, gives false: without a clear zero the
    // repository counts as not empty.
    repo.empty = size != body.end() && size->is_number_unsigned() && size->get<std::uint64_t>() == 0;
  }
  return repo;
}

ApiOutcome read_api_output(std::string_view out, bool exit_ok, std::string_view err) {
  std::string text = text::to_valid_utf8(out);
  std::string_view all = text;
  // The last line break is the one written by "-w", so breaks inside the body do no harm:
  // "{}\n200" splits into "{}" and "200". Without any break the whole output is tried as the
  // status.
  std::size_t nl = all.rfind('\n');
  std::string_view body = nl == std::string_view::npos ? std::string_view() : all.substr(0, nl);
  std::string_view status_text = trim_blanks(nl == std::string_view::npos ? all : all.substr(nl + 1));
  // std::from_chars does not take a leading plus sign itself.
  if (!status_text.empty() && status_text.front() == '+') status_text.remove_prefix(1);
  std::uint16_t status = 0;
  auto [ptr, ec] = std::from_chars(status_text.data(), status_text.data() + status_text.size(), status);
  // The whole text must be consumed, so "200x" is no number, and a value above 65535 fails through
  // ec.
  bool number = !status_text.empty() && ec == std::errc() && ptr == status_text.data() + status_text.size();
  // curl writes 000 when no response arrived. A failed exit outweighs a good status, since the
  // body may have been cut off, for instance by the time limit.
  if (!number || status == 0 || !exit_ok) {
    std::string_view reason = trim_blanks(err);
    return make_error("could not reach GitHub: " + (reason.empty() ? std::string("no response") : std::string(reason)));
  }
  if (status == 401) return ApiUnauthorised{};
  // The false turns exceptions off; a body that is empty or not JSON comes back discarded and is
  // replaced by null.
  Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded()) parsed = nullptr;
  return ApiResponse{status, std::move(parsed)};
}

std::string github_error_message(const Json& body) {
  if (!body.is_object()) return {};
  auto errors = body.find("errors");
  if (errors != body.end() && errors->is_array()) {
    // The entries are searched before the body's own message because they carry the specific
    // reason; github_create_repo looks for "already exists" in the result.
    for (const auto& e : *errors) {
      if (!e.is_object()) continue;
      auto m = e.find("message");
      if (m != e.end() && m->is_string()) return text::to_valid_utf8(m->get_ref<const std::string&>());
    }
  }
  auto m = body.find("message");
  if (m != body.end() && m->is_string()) return text::to_valid_utf8(m->get_ref<const std::string&>());
  return {};
}

ApiOutcome github_api_request(const GithubEndpoints& endpoints, const std::string& token, std::string_view method,
                              std::string_view path, const std::optional<std::string>& body) {
  GitCommand cmd;
  cmd.program = http::curl_program();
  // "-q" first: a ~/.curlrc must not add options (a "-v" would copy the Authorization header
  // to the error output that an error text quotes).
  cmd.args = {"-q", "-sS", "--max-time", "60", "-K", "-", "-X", std::string(method),
              "-H", "Accept: application/vnd.github+json", "-H", "X-GitHub-Api-Version: 2022-11-28"};
  if (body) {
    // "--data-raw" sends the text as it stands, where "--data" would read a file if it began with
    // "@".
    for (const char* a : {"-H", "Content-Type: application/json", "--data-raw"}) cmd.args.push_back(a);
    cmd.args.push_back(*body);
  }
  cmd.args.push_back("-w");
  // The leading line break separates the status from the body; read_api_output relies on it.
  cmd.args.push_back("\n%{http_code}");
  cmd.args.push_back(endpoints.api_base + std::string(path));
  cmd.stdout_stream = platform::StdStream::Pipe;
  cmd.stderr_stream = platform::StdStream::Pipe;
  ExecOptions options;
  // The value stands between quotes in curl's configuration and needs no escaping, because
  // usable_token excludes quotes and backslashes.
  options.input = usable_token(token) ? "header = \"Authorization: Bearer " + token + "\"\n" : std::string();
  auto out = exec_git(std::move(cmd), std::move(options));
  // This is a run that gave no result at all; a curl that ran and exited with a failure is judged
  // by read_api_output.
  if (!out) return make_error(curl_runner_text(out.message()));
  return read_api_output(out->stdout_bytes, out->success, out->stderr_text);
}

Result<std::optional<GithubRepo>> github_fetch_repo(const GithubEndpoints& endpoints, const std::string& token,
                                                    const std::string& owner, const std::string& name) {
  // Owner and name go into the path unescaped, so callers must have checked them first.
  ApiOutcome got = github_api_request(endpoints, token, "GET", "/repos/" + owner + "/" + name, std::nullopt);
  if (auto* e = std::get_if<Error>(&got)) return *e;
  auto* r = std::get_if<ApiResponse>(&got);
  // With errors returned above, r is null only for a refused token.
  if (!r || r->status != 200) return std::optional<GithubRepo>();
  return std::optional<GithubRepo>(github_repo_from_json(r->body, true));
}

}  // namespace ombrix::git
