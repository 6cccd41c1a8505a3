// Small ref helpers shared by the branch list, branch details, branch and tag actions, the
// push of one ref and history editing. Frozen: later commands build on these contracts.
//
// Contract:
// - Every function is blocking, runs git through the runner (read-only runs with
//   "--no-optional-locks") and keeps no state.
// - A name that begins with "-" never reaches git: `qualify_ref` refuses it before any run,
//   and the others only ever hand git a name behind a fixed prefix ("refs/...") or one that
//   `qualify_ref` accepted.
// - `qualify_ref` trims the short name of white space at both ends before anything else;
//   its error text and its answer use the trimmed name. Kinds are compared exactly.
// - Error texts are the user's: 'The {label} "{name}" was not found.' with the labels
//   "branch", "remote branch" and "tag", and "unknown kind of ref {kind}".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

// A ref kind with its namespace.
enum class RefKind { Branch, Remote, Tag };

// "branch", "remote", "tag" (exactly, case included); nothing for any other text.
std::optional<RefKind> parse_ref_kind(const std::string& kind);
// "refs/heads/", "refs/remotes/", "refs/tags/".
const char* ref_prefix(RefKind kind);

// The full name of an existing ref: the kind's namespace and the trimmed name. Fails with
// "unknown kind of ref {kind}" or 'The {label} "{trimmed name}" was not found.' (also for an
// empty name, one beginning with "-", and whenever git cannot confirm the ref).
Result<std::string> qualify_ref(const std::string& root, const std::string& kind, const std::string& name);
Result<std::string> qualify_ref(const std::string& root, RefKind kind, const std::string& name);

// The abbreviated id of the commit a revision names ("rev-parse --short --verify -q
// {revision}^{commit}", trimmed); the runner's text when it names no commit.
Result<std::string> short_commit_id(const std::string& root, const std::string& revision);

// The full id of the commit a revision names ("rev-parse --verify -q {revision}^{commit}").
Result<std::string> full_commit_id(const std::string& root, const std::string& revision);

// (remote, branch on that remote) for a remote branch's short name: the remote with the
// longest name that the short name begins with, followed by "/" and at least one character.
// Nothing when no remote matches or the remotes cannot be listed.
std::optional<std::pair<std::string, std::string>> split_remote_branch(const std::string& root, const std::string& name);
// The same rule over a given list of remote names: of the remotes that `name` begins with,
// followed by "/" and at least one character, the longest (the first of equal ones) wins.
std::optional<std::pair<std::string, std::string>> split_remote_name(const std::string& name,
                                                                     const std::vector<std::string>& remotes);

// The branch that "refs/remotes/{remote}/HEAD" names, without that namespace; nothing when
// the remote has no HEAD ref or it points elsewhere.
std::optional<std::string> remote_default_branch(const std::string& root, const std::string& remote);

// The short name of the checked-out branch; nothing while HEAD is detached, outside a
// repository, or when git prints nothing.
std::optional<std::string> current_branch(const std::string& root);

// True when "show-ref --verify -q {full name}" succeeds.
bool ref_exists(const std::string& root, const std::string& full_name);

// The text without white space at its two ends (the given text is consumed).
std::string trim_owned(std::string text);

}  // namespace ombrix::git
