/*
 * Obtains, confirms, discards and lists GitHub sign-ins from one of two sources: Git Credential
 * Manager, reached through git, or the desktop keyring. Filling, listing and signing in probe for
 * the manager on each call and choose the source by the answer. A filled credential records its
 * source, and approving or rejecting follows that record without a new probe, so the verdict
 * returns to where the token came from. The order is therefore fill, use against GitHub, then
 * approve or reject.
 */
#include "git/github_credentials.h"

#include <utility>

#include "common/trim.h"
#include "git/keyring.h"
#include "git/pieces.h"
#include "git/remotes.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

constexpr std::string_view kPasswordKey = "password=";
constexpr const char* kNoSignIn = "no GitHub sign-in: ";

std::string right_trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

// Git Credential Manager's fill through git, in either form.
Result<std::optional<GithubCredential>> manager_fill(const std::string& root, const std::optional<std::string>& account,
                                                     FillForm form, const GithubEndpoints& endpoints) {
  std::vector<platform::EnvChange> env;
  // The interactive form leaves the variable alone, so the manager remains free to open its
  // window.
  if (form == FillForm::Quiet) env.push_back({"GCM_INTERACTIVE", "never"});
  auto out = git_credential(root, "fill", credential_request(endpoints.web_host, account), std::move(env));
  if (!out) {
    // In the quiet form even a run that failed is just no credential; github_repo then answers
    // none instead of an error.
    if (form == FillForm::Quiet) return std::optional<GithubCredential>();
    return out.error();
  }
  auto picked = pick_token(out->stdout_bytes, out->success);
  if (!picked) {
    if (form == FillForm::Quiet) return std::optional<GithubCredential>();
    // The error output of git is preferred as the reason, with a fixed text when it is empty.
    return make_error(kNoSignIn + (out->stderr_text.empty() ? std::string("Git Credential Manager did not return one")
                                                            : out->stderr_text));
  }
  GithubCredential c;
  c.token = std::move(picked->token);
  c.source = GithubCredential::Source::CredentialManager;
  // The fill's text is kept whole because approve and reject must describe the same credential to
  // the manager, not just its token.
  c.credential_text = std::move(picked->credential_text);
  return std::optional<GithubCredential>(std::move(c));
}

// The keyring's token of the account (the interactive form without an account takes the
// first one kept).
Result<std::optional<GithubCredential>> keyring_fill(const std::optional<std::string>& account, FillForm form,
                                                     const GithubEndpoints& endpoints) {
  // Every failure below leaves through this helper, which drops the reason in the quiet form and
  // returns it as an error in the interactive one.
  auto fail = [&](std::string why) -> Result<std::optional<GithubCredential>> {
    if (form == FillForm::Quiet) return std::optional<GithubCredential>();
    return make_error(kNoSignIn + why);
  };
  std::string chosen;
  // github_credential_fill has already turned away a quiet call without an account, so the listing
  // below serves the interactive form.
  if (account) {
    chosen = *account;
  } else {
    auto accounts = keyring_accounts(endpoints.web_host);
    if (!accounts) return fail(accounts.message());
    if (accounts->empty()) return fail("no GitHub account is signed in");
    chosen = accounts->front();
  }
  auto token = keyring_lookup_token(endpoints.web_host, chosen);
  if (!token) return fail(token.message());
  // An unusable stored token counts as not signed in, because github_api_request would silently
  // send the request without it.
  if (!*token || !usable_token(**token)) return fail(chosen + " is not signed in");
  GithubCredential c;
  c.token = std::move(**token);
  c.source = GithubCredential::Source::Keyring;
  // The account is recorded even when it was picked from the list, since reject_credential needs
  // it to erase the right entry.
  c.account = chosen;
  return std::optional<GithubCredential>(std::move(c));
}

// A typed token checked with GitHub and kept under the login GitHub names for it.
Status keep_typed_token(const std::string& typed, const GithubEndpoints& endpoints) {
  std::string token(trim_blanks(typed));
  if (token.empty()) return make_error(kTokenNeeded);
  // This must precede the request: an unusable token would be left out of it, and GitHub's 401 for
  // the anonymous call would read as a refusal of the token.
  if (!usable_token(token))
    return make_error("a GitHub token can only use printable characters other than '\"' and '\\'");
  // Asked first, so that a token is not sent to GitHub for a sign-in that cannot be kept.
  if (auto kept = keyring_accounts(endpoints.web_host); !kept) return kept.error();
  ApiOutcome user = github_api_request(endpoints, token, "GET", "/user", std::nullopt);
  if (auto* e = std::get_if<Error>(&user)) return *e;
  if (std::holds_alternative<ApiUnauthorised>(user)) return make_error("GitHub did not accept this token.");
  const auto& r = std::get<ApiResponse>(user);
  if (r.status != 200)
    return make_error("GitHub could not check the token (" + std::to_string(r.status) + "): " + github_error_message(r.body));
  // The login stays empty when the body is no object or the field no string; valid_owner refuses
  // an empty name, so one check covers these cases too.
  std::string login;
  if (r.body.is_object()) {
    auto it = r.body.find("login");
    if (it != r.body.end() && it->is_string()) login = it->get<std::string>();
  }
  if (!valid_owner(login)) return make_error("GitHub did not name a valid account for this token.");
  // Nothing is stored before this line, so a failure above leaves the keyring's entries as they
  // were.
  return keyring_store_token(endpoints.web_host, login, token);
}

}  // namespace

Result<GitOutput> git_credential(const std::string& root, std::string_view action, std::string input,
                                 std::vector<platform::EnvChange> extra_env) {
  GitCommand cmd = git_command(root, true);
  cmd.args.push_back("credential");
  cmd.args.emplace_back(action);
  cmd.env.insert(cmd.env.end(), extra_env.begin(), extra_env.end());
  // For approve and reject the input contains the password line, which is why it travels on
  // standard input and not among the arguments.
  return exec_git(std::move(cmd), ExecOptions{std::move(input)});
}

std::optional<std::string> usable_account(const std::optional<std::string>& account) {
  if (!account) return std::nullopt;
  std::string_view a = trim_blanks(*account);
  // The request has one attribute per line, so a break inside the name would start another:
  // "ann\nhost=x" is no account.
  if (a.empty() || a.find('\r') != std::string_view::npos || a.find('\n') != std::string_view::npos) return std::nullopt;
  // The protocol's lines are cut at NUL too; such a name is no account either.
  if (a.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(a);
}

std::string credential_request(std::string_view host, const std::optional<std::string>& account) {
  std::string r = "protocol=https\nhost=" + std::string(host) + "\n";
  // The account is appended unchanged, so it must have come through usable_account.
  if (account) r += "username=" + *account + "\n";
  // The blank line ends the attributes of the request.
  r += "\n";
  return r;
}

std::optional<FilledToken> pick_token(std::string_view fill_output, bool fill_succeeded) {
  if (!fill_succeeded) return std::nullopt;
  std::string text = text::to_valid_utf8(fill_output);
  for (std::string_view line : split_lines(text)) {
    if (line.substr(0, kPasswordKey.size()) != kPasswordKey) continue;
    std::string_view token = line.substr(kPasswordKey.size());
    // The first password line decides; an unusable one ends the search and later lines are not
    // tried.
    if (!usable_token(token)) return std::nullopt;
    // Trimming first makes the ending the same however many breaks git printed: "password=abc\n"
    // and "password=abc\n\n\n" both end as "password=abc\n\n". The token is copied because the
    // view points into the local text.
    return FilledToken{std::string(token), right_trimmed(text) + "\n\n"};
  }
  return std::nullopt;
}

bool credential_manager_runs(const std::string& root) {
  GitCommand cmd = git_command(root, true);
  for (const char* a : {"credential-manager", "--version"}) cmd.args.push_back(a);
  // The probe also precedes quiet lookups, so it must not open a window in either form.
  cmd.env.push_back({"GCM_INTERACTIVE", "never"});
  auto out = exec_git(std::move(cmd));
  // A git that could not be run and a git without the manager both give false, which sends the
  // callers to the keyring.
  return out && out->success;
}

Result<std::optional<GithubCredential>> github_credential_fill(const std::string& root,
                                                               const std::optional<std::string>& account_in, FillForm form,
                                                               const GithubEndpoints& endpoints) {
  // In the interactive form an unusable account is dropped rather than refused, and the fill goes
  // on without a user name.
  std::optional<std::string> account = usable_account(account_in);
  // Tested before the probe, so a background lookup without an account starts no process.
  if (form == FillForm::Quiet && !account) return std::optional<GithubCredential>();
  // A manager that runs is the only source asked: when it has no token, the keyring is not tried
  // as a second choice.
  if (credential_manager_runs(root)) return manager_fill(root, account, form, endpoints);
  return keyring_fill(account, form, endpoints);
}

void approve_credential(const std::string& root, const GithubCredential& credential) {
  // The keyring already holds the token that just worked.
  if (credential.source != GithubCredential::Source::CredentialManager) return;
  (void)git_credential(root, "approve", credential.credential_text);
}

// The keyring entry is addressed by host and account, so the endpoints must be those the fill was
// made with.
void reject_credential(const std::string& root, const GithubCredential& credential, const GithubEndpoints& endpoints) {
  if (credential.source == GithubCredential::Source::CredentialManager) {
    (void)git_credential(root, "reject", credential.credential_text);
  } else {
    (void)keyring_erase_token(endpoints.web_host, credential.account);
  }
}

Result<std::vector<std::string>> github_accounts(const std::string& root, const GithubEndpoints& endpoints) {
  if (credential_manager_runs(root)) {
    auto out = run_git_text(root, {"credential-manager", "github", "list"});
    if (!out) return out.error();
    return listed_names(*out);
  }
  auto kept = keyring_accounts(endpoints.web_host);
  // The missing keyring is recognised by its message text, so kNoKeyring must arrive here
  // unchanged. Other keyring errors still reach the caller.
  if (!kept && kept.message() == kNoKeyring) return std::vector<std::string>{};
  return kept;
}

Result<std::vector<std::string>> github_sign_in(const std::string& root, const std::optional<std::string>& token,
                                                const GithubEndpoints& endpoints) {
  if (credential_manager_runs(root)) {
    // Git Credential Manager shows its own window; this waits until it closes.
    if (auto login = run_git(root, false, {"credential-manager", "github", "login"}); !login) return login.error();
    // The list is read again after the window closes, so it shows the manager's state whether or
    // not an account was added.
    return github_accounts(root, endpoints);
  }
  // A missing token becomes an empty one, which keep_typed_token answers with kTokenNeeded before
  // any request is made.
  if (auto kept = keep_typed_token(token.value_or(std::string()), endpoints); !kept) return kept.error();
  // The keyring is asked directly and not through github_accounts, so here a keyring that has gone
  // away is an error and not an empty list.
  auto accounts = keyring_accounts(endpoints.web_host);
  if (!accounts) return accounts.error();
  return accounts;
}

}  // namespace ombrix::git
