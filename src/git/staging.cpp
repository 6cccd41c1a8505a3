/*
 * Stages, unstages and discards changes to a list of paths. Each operation converts the whole list
 * first, so one path outside the repository fails the call before git has changed anything, and an
 * empty list succeeds without starting git. The commands that change something read their paths
 * from standard input, while ls-files takes them as arguments, split into batches. Discarding
 * combines both: it lists first, then acts on the tracked and untracked paths separately.
 */
#include "git/staging.h"

#include <algorithm>

#include "git/repo_path.h"
#include "git/runner.h"
#include "platform/trash.h"

namespace ombrix::git {
namespace {

// Standard input has no command-line length limit, and NUL separators allow line breaks in names.
// A run with these options must be fed the output of nul_list.
const std::vector<std::string> kFromStdin = {"--pathspec-from-file=-", "--pathspec-file-nul"};

std::vector<std::string> with_stdin_paths(std::vector<std::string> args) {
  args.insert(args.end(), kFromStdin.begin(), kFromStdin.end());
  return args;
}

}  // namespace

Result<std::vector<std::string>> pathspec_input(const std::string& root, const std::vector<std::string>& paths) {
  std::vector<std::string> rels;
  rels.reserve(paths.size());
  for (const auto& p : paths) {
    auto rel = repo_relative_path(root, p);
    if (!rel) return rel.error();
    rels.push_back(std::move(*rel));
  }
  return rels;
}

std::string nul_list(const std::vector<std::string>& rels) {
  std::string out;
  for (const auto& r : rels) {
    out += r;
    out += '\0';
  }
  return out;
}

std::vector<std::vector<std::string>> ls_files_batches(const std::vector<std::string>& rels) {
  // Starting with one batch keeps back() valid, but it also means an empty list yields one empty
  // batch. ls-files without paths lists everything below the root, so callers must rule out an
  // empty list first.
  std::vector<std::vector<std::string>> batches(1);
  std::size_t weight = 0;
  for (const auto& r : rels) {
    // The emptiness test lets a path heavier than the limit form a batch of its own.
    if (!batches.back().empty() && weight + r.size() > kLsFilesBatchWeight) {
      batches.emplace_back();
      weight = 0;
    }
    batches.back().push_back(r);
    weight += r.size() + 3;
  }
  return batches;
}

Result<std::vector<std::string>> ls_files_batched(const std::string& root, const std::vector<std::string>& extra,
                                                  const std::vector<std::string>& rels) {
  std::vector<std::string> listed;
  for (const auto& batch : ls_files_batches(rels)) {
    std::vector<std::string> args = {"ls-files", "-z"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--");
    args.insert(args.end(), batch.begin(), batch.end());
    auto out = run_git(root, true, args);
    if (!out) return out.error();
    std::string_view rest = *out;
    while (!rest.empty()) {
      auto nul = rest.find('\0');
      std::string_view piece = rest.substr(0, nul);
      if (!piece.empty()) listed.emplace_back(piece);
      if (nul == std::string_view::npos) break;
      rest.remove_prefix(nul + 1);
    }
  }
  return listed;
}

Status stage_paths(const std::string& root, const std::vector<std::string>& paths) {
  auto rels = pathspec_input(root, paths);
  if (!rels) return rels.error();
  if (rels->empty()) return {};
  // -A also records deletions, so a path that is gone from disk can be staged.
  auto out = run_git(root, false, with_stdin_paths({"add", "-A"}), nul_list(*rels));
  if (!out) return out.error();
  return {};
}

Status unstage_paths(const std::string& root, const std::vector<std::string>& paths) {
  auto rels = pathspec_input(root, paths);
  if (!rels) return rels.error();
  if (rels->empty()) return {};
  // Before the first commit there is no HEAD for restore to take entries from. Removing the paths
  // from the index has the same effect then, and --cached leaves the files on disk.
  bool has_commit = run_git(root, true, {"rev-parse", "--verify", "-q", "HEAD"}).ok();
  auto args = has_commit ? with_stdin_paths({"restore", "--staged"})
                         : with_stdin_paths({"rm", "--cached", "-r", "-q", "--ignore-unmatch"});
  auto out = run_git(root, false, args, nul_list(*rels));
  if (!out) return out.error();
  return {};
}

Status discard_paths(const std::string& root, const std::vector<std::string>& paths) {
  auto rels = pathspec_input(root, paths);
  if (!rels) return rels.error();
  if (rels->empty()) return {};
  // Both lists are complete before anything is changed, so a failed listing leaves the files as
  // they were. Ignored files that are not tracked appear in neither list and stay untouched.
  auto tracked = ls_files_batched(root, {"--cached"}, *rels);
  if (!tracked) return tracked.error();
  auto untracked = ls_files_batched(root, {"--others", "--exclude-standard"}, *rels);
  if (!untracked) return untracked.error();
  // An unmerged path is listed once per stage, the entries side by side.
  tracked->erase(std::unique(tracked->begin(), tracked->end()), tracked->end());
  if (!tracked->empty()) {
    // Content comes from the index and not from HEAD, so staged changes survive. Untracked paths
    // are kept out because restore fails on a path git does not know.
    auto out = run_git(root, false, with_stdin_paths({"restore", "--worktree"}), nul_list(*tracked));
    if (!out) return out.error();
  }
  if (!untracked->empty()) {
    std::vector<std::string> absolute;
    absolute.reserve(untracked->size());
    for (const auto& rel : *untracked) absolute.push_back(repo_path_to_abs(root, rel));
    // Git may hold no copy of an untracked file, so it goes to the trash instead of being deleted.
    // If this step fails, the tracked files above have already been restored.
    if (auto moved = platform::move_to_trash(absolute); !moved) return moved;
  }
  return {};
}

}  // namespace ombrix::git
