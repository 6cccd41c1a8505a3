// The GitHub repository behind a remote, and new repositories on GitHub for the signed-in
// user: the two commands of the Source Control panel's publishing, on the REST client of
// github_api and the tokens of github_credentials. Nothing is kept between calls.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "git/github_api.h"

namespace ombrix::git {

inline constexpr const char* kBadRepoName = "a GitHub repository name can only use letters, digits, '-', '_' and '.'";

// `github_repo`: none when `url` is no GitHub repository or GitHub does not show it. Asks
// without a token first (a public repository costs one request and no credential process),
// then with the quiet fill of `account`. Sends neither "approve" nor "reject".
Result<std::optional<GithubRepo>> github_repo(const std::string& root, const std::string& url,
                                              const std::optional<std::string>& account, const GithubEndpoints& endpoints);

// `github_create_repo`: creates `name` (trimmed) for the signed-in user, or finds the user's
// own repository of that name when GitHub says it already exists.
Result<GithubRepo> github_create_repo(const std::string& root, const std::string& name, bool is_private,
                                      const std::optional<std::string>& account, const GithubEndpoints& endpoints);

}  // namespace ombrix::git
