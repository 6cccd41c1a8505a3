/*
 * Starts merges and rebases, and measures what a force push would drop. git_merge and git_rebase
 * share one order: ensure_startable first, then qualify_merge_target, and only then the git
 * command that changes anything, run without an editor. git_force_push_preview only counts and
 * lists commits, and its result goes to append_force_push_preview_json.
 */
#include "git/merge.h"

#include "git/merge_target.h"
#include "git/ref_actions.h"
#include "git/refs.h"
#include "git/remotes.h"
#include "git/runner.h"
#include "git/wire_json.h"

namespace ombrix::git {
namespace {

// The target as git should be told it: the short name reads better in git's merge message,
// but only where it means the same commit and cannot be taken for an option.
std::string merge_argument(const std::string& root, const MergeTarget& t) {
  if (t.kind == MergeTargetKind::Commit) return t.ref;
  std::string_view ref = t.ref;
  // At most one prefix comes off: "refs/heads/main" becomes "main", "refs/remotes/origin/main"
  // becomes "origin/main".
  for (std::string_view prefix : {"refs/heads/", "refs/remotes/", "refs/tags/"}) {
    if (ref.substr(0, prefix.size()) == prefix) {
      ref.remove_prefix(prefix.size());
      break;
    }
  }
  const std::string name(ref);
  if (name.empty() || name.front() == '-') return t.ref;
  // A short name can be ambiguous. If a branch and a tag are both called "v1", git prefers the
  // tag; when that is another commit than t.sha, the full ref is passed, so the merge can't take
  // the wrong one.
  auto same = full_commit_id(root, name);
  if (same && *same == t.sha) return name;
  return t.ref;
}

}  // namespace

std::optional<MergeMode> parse_merge_mode(std::string_view mode) {
  if (mode == "auto") return MergeMode::Auto;
  if (mode == "no-ff") return MergeMode::NoFastForward;
  if (mode == "ff-only") return MergeMode::FastForwardOnly;
  return std::nullopt;
}

Result<std::string> git_merge(const std::string& root, std::string_view target, std::string_view mode,
                              bool allow_dirty) {
  if (auto ready = ensure_startable(root, StartKind::Merge, allow_dirty); !ready) return ready.error();
  auto t = qualify_merge_target(root, target);
  if (!t) return t.error();
  std::string argument = merge_argument(root, *t);
  auto m = parse_merge_mode(mode);
  if (!m) return make_error("unknown merge mode " + std::string(mode));
  std::vector<std::string> args{"merge", "--no-edit"};
  // Auto adds neither flag, which leaves the choice to git and the user's merge.ff setting.
  if (*m == MergeMode::NoFastForward) args.emplace_back("--no-ff");
  if (*m == MergeMode::FastForwardOnly) args.emplace_back("--ff-only");
  args.push_back(std::move(argument));
  return run_git_no_editor(root, args);
}

Result<std::string> git_rebase(const std::string& root, std::string_view target) {
  if (auto ready = ensure_startable(root, StartKind::Rebase, false); !ready) return ready.error();
  // symbolic-ref fails when HEAD holds a commit id instead of a branch name, that is, when it is
  // detached.
  if (!run_git(root, true, {"symbolic-ref", "-q", "HEAD"})) return make_error(std::string(kRebaseNeedsBranch));
  auto t = qualify_merge_target(root, target);
  if (!t) return t.error();
  // The -c options must stand before the subcommand and hold for this run only. With them git
  // doesn't stash changes by itself, flattens merge commits instead of recreating them, and leaves
  // other branches that point into the rebased commits where they are.
  return run_git_no_editor(root, {"-c", "rebase.autoStash=false", "-c", "rebase.rebaseMerges=false", "-c",
                                  "rebase.updateRefs=false", "rebase", t->ref});
}

Result<ForcePushPreview> git_force_push_preview(const std::string& root) {
  auto target = force_push_target(root);
  if (!target) return target.error();
  // Commits reachable from the remote tip but not from HEAD. If the remote has A-B-C and HEAD has
  // A-D, the range is B and C, so lost is 2.
  const std::string range = "HEAD.." + target->remote_tip;
  auto lost = git_count(root, {range});
  if (!lost) return lost.error();
  // Only the list is capped, the count is not: with 70 lost commits, lost is 70 while commits
  // holds 50.
  auto commits = git_log_summaries(root, {range}, kForcePushListed);
  if (!commits) return commits.error();
  ForcePushPreview p;
  p.branch = std::move(target->branch);
  p.upstream = target->remote + "/" + target->remote_branch;
  p.lost = *lost;
  p.commits = std::move(*commits);
  return p;
}

void append_force_push_preview_json(std::string& out, const ForcePushPreview& p) {
  out += "{\"branch\":";
  append_json_text(out, p.branch);
  out += ",\"upstream\":";
  append_json_text(out, p.upstream);
  out += ",\"lost\":";
  append_json_int(out, p.lost);
  out += ",\"commits\":";
  append_commit_summaries_json(out, p.commits);
  out += '}';
}

}  // namespace ombrix::git
