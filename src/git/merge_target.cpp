/*
 * Decides whether a merge or rebase may start and turns the user's text into one definite commit.
 * ensure_startable looks for an unfinished operation and, unless allowed, for uncommitted changes.
 * qualify_merge_target tries the text as a branch, a remote branch and a tag, then as anything
 * else git can resolve, and returns the full ref or id together with the commit id.
 */
#include "git/merge_target.h"

#include "common/trim.h"
#include "git/ref_actions.h"
#include "git/refs.h"
#include "git/runner.h"
#include "git/status.h"

namespace ombrix::git {

const char* merge_target_kind_name(MergeTargetKind kind) {
  switch (kind) {
    case MergeTargetKind::Branch: return "branch";
    case MergeTargetKind::Remote: return "remote";
    case MergeTargetKind::Tag: return "tag";
    case MergeTargetKind::Commit: return "commit";
  }
  return "commit";
}

std::string not_a_merge_target_text(std::string_view trimmed) {
  return "\"" + std::string(trimmed) + "\" is not a branch or commit in this repository.";
}

Status ensure_startable(const std::string& root, StartKind kind, bool allow_dirty) {
  const char* noun = kind == StartKind::Merge ? "merge" : "rebase";
  // Comes before the allow_dirty test, so permission to start with changes doesn't lift this
  // refusal.
  if (auto op = git_operation_in_progress(root))
    return make_error("A " + *op + " is in progress. Finish or abort it first.");
  if (allow_dirty) return {};
  // Untracked files are left out of the report and so don't block the start; any output that
  // remains means a tracked file has changes.
  auto out = run_git_text(root, {"status", "--porcelain", "--untracked-files=no"});
  if (!out) return out.error();
  if (trim_blanks(*out).empty()) return {};
  return make_error(std::string("There are uncommitted changes to tracked files. Commit or discard them first: a ") +
                    noun + " is only started from a clean state.");
}

Result<MergeTarget> qualify_merge_target(const std::string& root, std::string_view target) {
  const std::string trimmed(trim_blanks(target));
  if (trimmed.empty() || trimmed.front() == '-') return make_error(not_a_merge_target_text(trimmed));
  struct Candidate {
    const char* prefix;
    MergeTargetKind kind;
  };
  static constexpr Candidate kCandidates[] = {{"refs/heads/", MergeTargetKind::Branch},
                                              {"refs/remotes/", MergeTargetKind::Remote},
                                              {"refs/tags/", MergeTargetKind::Tag}};
  std::string winner = trimmed;
  MergeTargetKind kind = MergeTargetKind::Commit;
  // The order is the precedence: when "v1" is both a branch and a tag, the branch wins. A full
  // "refs/tags/v1" is first tried as "refs/heads/refs/tags/v1", then below refs/remotes/, and is
  // taken as it stands at the tag entry.
  for (const auto& c : kCandidates) {
    std::string full = trimmed.rfind(c.prefix, 0) == 0 ? trimmed : c.prefix + trimmed;
    if (ref_exists(root, full)) {
      winner = std::move(full);
      kind = c.kind;
      break;
    }
  }
  // "^{commit}" follows an annotated tag to its commit, where the plain name would give the tag
  // object's id, and fails for a tree or a blob. Text that matched no ref, such as "HEAD~2", is
  // resolved here too and stays a Commit.
  auto out = run_git_text(root, {"rev-parse", "--verify", "-q", winner + "^{commit}"});
  if (!out) return make_error(not_a_merge_target_text(trimmed));
  std::string sha = trim_owned(std::move(*out));
  if (!is_full_object_id(sha)) return make_error(not_a_merge_target_text(trimmed));
  MergeTarget t;
  // For a Commit the ref is the id, not the typed text, so a later move of HEAD doesn't change
  // what "HEAD~2" meant. sha is copied here and may be moved from only afterwards.
  t.ref = kind == MergeTargetKind::Commit ? sha : std::move(winner);
  t.kind = kind;
  t.sha = std::move(sha);
  return t;
}

}  // namespace ombrix::git
