/*
 * Finds the GitHub repository behind a remote address and creates repositories for the signed-in
 * user. A lookup parses the address, asks anonymously and turns to a stored credential only when
 * that request was answered without a repository. Creation works the other way round: it needs a
 * token first, posts once, then tells the credential's source how the token fared. A 401 rejects
 * it, a repository to return approves it, and other failures do neither.
 */
#include "git/github.h"

#include "common/trim.h"
#include "git/github_credentials.h"

namespace ombrix::git {
namespace {

// The user's repository of that name when GitHub answered "already exists": GET /user names
// the login, which must be a valid owner before it goes into the next request's path.
std::optional<GithubRepo> existing_repo(const GithubEndpoints& endpoints, const std::string& token,
                                        const std::string& name) {
  // A refused token, a transport error and a status other than 200 all end as none, so the caller
  // falls back to the message of its own 422 answer.
  ApiOutcome user = github_api_request(endpoints, token, "GET", "/user", std::nullopt);
  auto* u = std::get_if<ApiResponse>(&user);
  if (!u || u->status != 200 || !u->body.is_object()) return std::nullopt;
  auto login = u->body.find("login");
  if (login == u->body.end() || !login->is_string() || !valid_owner(login->get_ref<const std::string&>()))
    return std::nullopt;
  // Nothing is escaped here: valid_owner has passed the login and github_create_repo has checked
  // the name, so neither can add a slash or a query.
  ApiOutcome got =
      github_api_request(endpoints, token, "GET", "/repos/" + login->get<std::string>() + "/" + name, std::nullopt);
  auto* r = std::get_if<ApiResponse>(&got);
  if (!r || r->status != 200) return std::nullopt;
  return github_repo_from_json(r->body, true);
}

}  // namespace

Result<std::optional<GithubRepo>> github_repo(const std::string& root, const std::string& url,
                                              const std::optional<std::string>& account, const GithubEndpoints& endpoints) {
  auto remote = parse_github_remote(url, endpoints.web_host);
  if (!remote) return std::optional<GithubRepo>();
  auto anonymous = github_fetch_repo(endpoints, "", remote->owner, remote->name);
  // An error and a found repository are both final. Only a success holding none goes on, which is
  // how a private repository looks without a token, since GitHub answers 404 for it.
  if (!anonymous || *anonymous) return anonymous;
  auto credential = github_credential_fill(root, account, FillForm::Quiet, endpoints);
  if (!credential || !*credential) return std::optional<GithubRepo>();
  return github_fetch_repo(endpoints, (*credential)->token, remote->owner, remote->name);
}

Result<GithubRepo> github_create_repo(const std::string& root, const std::string& name_in, bool is_private,
                                      const std::optional<std::string>& account, const GithubEndpoints& endpoints) {
  // Trimming comes before the check because a blank is not an allowed character: " demo " is
  // created as "demo", while "my demo" is refused.
  const std::string name(trim_blanks(name_in));
  if (!valid_repo_name(name)) return make_error(kBadRepoName);
  auto filled = github_credential_fill(root, account, FillForm::Interactive, endpoints);
  if (!filled) return filled.error();
  if (!*filled) return make_error("no GitHub sign-in: Git Credential Manager did not return one");
  const GithubCredential& credential = **filled;

  Json body = Json::object();
  body["name"] = name;
  body["private"] = is_private;
  ApiOutcome created = github_api_request(endpoints, credential.token, "POST", "/user/repos", body.dump());
  if (std::holds_alternative<ApiUnauthorised>(created)) {
    // The source must forget the refused token, or the next fill could be answered with the same
    // one.
    reject_credential(root, credential, endpoints);
    return make_error(kTokenRefused);
  }
  if (auto* e = std::get_if<Error>(&created)) return *e;
  const auto& r = std::get<ApiResponse>(created);

  std::optional<GithubRepo> repo;
  if (r.status == 201) {
    repo = github_repo_from_json(r.body, false);
  } else {
    std::string message = github_error_message(r.body);
    // GitHub uses 422 for other invalid input too, so the text has to tell a taken name apart.
    if (r.status == 422 && message.find("already exists") != std::string::npos)
      repo = existing_repo(endpoints, credential.token, name);
    if (!repo) {
      const std::string status = std::to_string(r.status);
      if (r.status == 403 || r.status == 404)
        return make_error("GitHub refused to create the repository (" + status + ": " + message +
                          "). Your sign-in may not be allowed to create repositories.");
      return make_error("GitHub could not create the repository (" + status + "): " + message);
    }
  }
  // Here repo is set: a 201 fills it, and the other branch returns when it stays empty.
  approve_credential(root, credential);
  return *repo;
}

}  // namespace ombrix::git
