// GitHub sign-in, the signed-in accounts and the tokens for GitHub's REST interface. With a
// Git Credential Manager that runs, everything comes from it through git ("credential-manager
// github login|list" and git's credential protocol "credential fill|approve|reject"). Without
// one, the sign-in takes a token the user typed, checks it with GitHub and keeps it in the
// desktop keyring, which then answers the accounts and the fills. No token is ever put on a
// command line, logged, answered to the page or written to a file of ours.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "git/github_api.h"
#include "git/runner.h"

namespace ombrix::git {

inline constexpr const char* kTokenRefused = "GitHub did not accept your sign-in. Try again to sign in afresh.";
inline constexpr const char* kTokenNeeded =
    "A GitHub token is needed to sign in: Git Credential Manager is not installed.";

// One run of git's credential protocol: `git --no-optional-locks ... credential {action}` with
// `input` on standard input; `extra_env` is added to the run's environment.
Result<GitOutput> git_credential(const std::string& root, std::string_view action, std::string input,
                                 std::vector<platform::EnvChange> extra_env = {});

// The account as it may go on the request's "username=" line: trimmed, not empty, without
// CR or LF; none otherwise.
std::optional<std::string> usable_account(const std::optional<std::string>& account);

// "protocol=https\nhost={host}\n[username={account}\n]\n".
std::string credential_request(std::string_view host, const std::optional<std::string>& account);

struct FilledToken {
  std::string token;
  std::string credential_text;  // fill's output without trailing blanks, then "\n\n"
};

// The token of a fill's standard output: the rest of its first "password=" line, when the
// fill succeeded and that rest is a `usable_token`; none otherwise.
std::optional<FilledToken> pick_token(std::string_view fill_output, bool fill_succeeded);

// A token for one command and where it came from, so that it can be confirmed or rejected.
struct GithubCredential {
  enum class Source { CredentialManager, Keyring };
  std::string token;
  Source source = Source::CredentialManager;
  std::string credential_text;  // Git Credential Manager's fill, for approve and reject
  std::string account;          // the keyring's account
};

enum class FillForm {
  Quiet,        // a lookup in the background: never shows anything, needs an account
  Interactive,  // the user's action: Git Credential Manager may show its window
};

// Whether `git credential-manager` runs here ("--version" answers).
bool credential_manager_runs(const std::string& root);

// The quiet form: none for every failure. The interactive form: "no GitHub sign-in: {why}".
Result<std::optional<GithubCredential>> github_credential_fill(const std::string& root,
                                                               const std::optional<std::string>& account, FillForm form,
                                                               const GithubEndpoints& endpoints);

// "approve" after a token worked, "reject" after GitHub refused it (the keyring forgets it).
// Outcomes are ignored: neither may change the command's answer.
void approve_credential(const std::string& root, const GithubCredential& credential);
void reject_credential(const std::string& root, const GithubCredential& credential, const GithubEndpoints& endpoints);

// `github_accounts_list`: the signed-in accounts, in the credential manager's order (the
// keyring's sorted). No keyring running counts as no account.
Result<std::vector<std::string>> github_accounts(const std::string& root, const GithubEndpoints& endpoints);

// `github_sign_in`: Git Credential Manager's sign-in when it runs (`token` unused), else the
// typed `token` checked with GET /user and kept under the login it names. Answers the whole
// list of accounts afterwards.
Result<std::vector<std::string>> github_sign_in(const std::string& root, const std::optional<std::string>& token,
                                                const GithubEndpoints& endpoints);

}  // namespace ombrix::git
