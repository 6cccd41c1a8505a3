/*
 * Gathers what is needed to judge the deletion of a ref, using a series of git queries.
 * branch_info qualifies the name and resolves both commit ids first, then hands the half-filled
 * record to a step for local or for remote branches. The full ref name goes into every query about
 * the ref itself, since a short name may be shared by a branch and a tag. The queries are separate
 * runs, so a ref that moves between them can give a mixed record.
 */
#include "git/branch_info.h"

#include <vector>

#include "common/trim.h"
#include "git/commit_log.h"
#include "git/refs.h"
#include "git/revision_compare.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

// The upstream's full ref name when the branch has one and that ref exists.
std::optional<std::string> existing_upstream(const std::string& root, const std::string& full_ref) {
  auto out = run_git_text(root, {"for-each-ref", "--format=%(upstream)", full_ref});
  if (!out) return std::nullopt;
  std::string upstream = trim_owned(std::move(*out));
  // A branch can keep an upstream setting after that ref is gone; treating it as having none lets
  // the caller compare against HEAD instead.
  if (upstream.empty() || !ref_exists(root, upstream)) return std::nullopt;
  return upstream;
}

std::string upstream_short_name(const std::string& full) {
  constexpr std::string_view kRemotes = "refs/remotes/", kHeads = "refs/heads/";
  // A name with nothing after "refs/remotes/" stays whole; "refs/remotes/origin/main" becomes
  // "origin/main".
  if (full.size() > kRemotes.size() && full.compare(0, kRemotes.size(), kRemotes) == 0) return full.substr(kRemotes.size());
  if (full.compare(0, kHeads.size(), kHeads) == 0) return full.substr(kHeads.size());
  return full;
}

std::optional<std::string> optional_id(Result<std::string> id) {
  if (!id) return std::nullopt;
  return std::move(*id);
}

// Chooses one comparison: the upstream, else HEAD, else nothing. If two commits of the branch are
// not reachable from the chosen one, `unmerged` is 2. A failed count is an error, but a failed
// base id only leaves `base_sha` empty.
Status fill_branch(const std::string& root, const std::string& full, BranchInfo& info) {
  auto checked_out = current_branch(root);
  info.current = checked_out && *checked_out == info.name;
  Result<std::uint32_t> unmerged = std::uint32_t{0};
  if (auto upstream = existing_upstream(root, full)) {
    info.upstream = upstream_short_name(*upstream);
    info.base = info.upstream;
    info.base_sha = optional_id(short_commit_id(root, *upstream));
    unmerged = git_count(root, {full, "--not", *upstream});
  } else if (has_head(root)) {
    info.base = checked_out;
    info.base_sha = optional_id(short_commit_id(root, "HEAD"));
    unmerged = git_count(root, {full, "--not", "HEAD"});
  } else {
    // With neither an upstream nor a HEAD commit there is nothing to exclude, so the whole history
    // of the branch counts.
    unmerged = git_count(root, {full});
  }
  if (!unmerged) return unmerged.error();
  info.unmerged = *unmerged;
  return {};
}

Status fill_remote(const std::string& root, const std::string& full, BranchInfo& info) {
  // Only local branches are excluded, so commits held by another remote branch alone still count
  // as unmerged.
  auto unmerged = git_count(root, {full, "--not", "--branches"});
  if (!unmerged) return unmerged.error();
  info.unmerged = *unmerged;
  if (auto split = split_remote_branch(root, info.name)) {
    auto head = remote_default_branch(root, split->first);
    info.default_branch = head && *head == split->second;
  }
  return {};
}

}  // namespace

Result<BranchInfo> branch_info(const std::string& root, const std::string& kind, const std::string& name) {
  auto full = qualify_ref(root, kind, name);
  if (!full) return full.error();
  BranchInfo info;
  info.name = std::string(trim_blanks(name));
  auto full_sha = full_commit_id(root, *full);
  if (!full_sha) return full_sha.error();
  info.full_sha = std::move(*full_sha);
  auto sha = short_commit_id(root, *full);
  if (!sha) return sha.error();
  info.sha = std::move(*sha);
  // The dereference relies on `kind` having passed qualify_ref above; keep that check first.
  const RefKind k = *parse_ref_kind(kind);
  // A tag takes neither step, so its status stays a success and its count stays 0.
  Status filled;
  if (k == RefKind::Branch) filled = fill_branch(root, *full, info);
  if (k == RefKind::Remote) filled = fill_remote(root, *full, info);
  if (!filled) return filled.error();
  return info;
}

}  // namespace ombrix::git
