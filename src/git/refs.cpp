/*
 * Turns short branch, remote branch and tag names into full ref names and asks git about commits,
 * remote defaults and HEAD. The text overload of qualify_ref parses the kind and hands over to the
 * enum overload, which trims and prefixes the name and lets ref_exists confirm it. The two commit
 * id functions pass on the runner's error, while the lookups that return an optional turn a failed
 * run into nothing. No state is kept, so an answer holds only for the moment git ran.
 */
#include "git/refs.h"

#include "common/trim.h"
#include "git/remotes.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

const char* ref_label(RefKind kind) {
  switch (kind) {
    case RefKind::Branch: return "branch";
    case RefKind::Remote: return "remote branch";
    case RefKind::Tag: return "tag";
  }
  // Reached only by a value outside the enumerators; without it the function would end without
  // returning a value.
  return "ref";
}

}  // namespace

std::optional<RefKind> parse_ref_kind(const std::string& kind) {
  if (kind == "branch") return RefKind::Branch;
  if (kind == "remote") return RefKind::Remote;
  if (kind == "tag") return RefKind::Tag;
  return std::nullopt;
}

const char* ref_prefix(RefKind kind) {
  switch (kind) {
    case RefKind::Branch: return "refs/heads/";
    case RefKind::Remote: return "refs/remotes/";
    case RefKind::Tag: return "refs/tags/";
  }
  return "refs/";
}

Result<std::string> qualify_ref(const std::string& root, RefKind kind, const std::string& name) {
  std::string trimmed(trim_blanks(name));
  std::string full = ref_prefix(kind) + trimmed;
  // The order matters: front() needs a non-empty string, and a refused name must not start a
  // process. With Branch, " main " becomes "refs/heads/main" and is then looked up.
  if (!trimmed.empty() && trimmed.front() != '-' && ref_exists(root, full)) return full;
  return make_error(std::string("The ") + ref_label(kind) + " \"" + trimmed + "\" was not found.");
}

Result<std::string> qualify_ref(const std::string& root, const std::string& kind, const std::string& name) {
  auto k = parse_ref_kind(kind);
  if (!k) return make_error("unknown kind of ref " + kind);
  return qualify_ref(root, *k, name);
}

Result<std::string> short_commit_id(const std::string& root, const std::string& revision) {
  // The "^{commit}" suffix peels an annotated tag to its commit and makes a revision that names a
  // tree or blob fail.
  auto out = run_git_text(root, {"rev-parse", "--short", "--verify", "-q", revision + "^{commit}"});
  if (!out) return out.error();
  return trim_owned(std::move(*out));
}

Result<std::string> full_commit_id(const std::string& root, const std::string& revision) {
  auto out = run_git_text(root, {"rev-parse", "--verify", "-q", revision + "^{commit}"});
  if (!out) return out.error();
  return trim_owned(std::move(*out));
}

std::optional<std::pair<std::string, std::string>> split_remote_name(const std::string& name,
                                                                     const std::vector<std::string>& remotes) {
  const std::string* best = nullptr;
  for (const auto& r : remotes) {
    // The size test keeps the index of the slash in range and leaves at least one character after
    // it. With remotes "origin" and "origin/team", "origin/team/x" matches both; the longer one
    // wins and the answer is ("origin/team", "x").
    if (name.size() > r.size() + 1 && name.compare(0, r.size(), r) == 0 && name[r.size()] == '/' &&
        (!best || r.size() > best->size()))
      best = &r;
  }
  if (!best) return std::nullopt;
  return std::make_pair(*best, name.substr(best->size() + 1));
}

std::optional<std::pair<std::string, std::string>> split_remote_branch(const std::string& root,
                                                                       const std::string& name) {
  auto remotes = list_remotes(root);
  if (!remotes) return std::nullopt;
  return split_remote_name(name, *remotes);
}

std::optional<std::string> remote_default_branch(const std::string& root, const std::string& remote) {
  const std::string prefix = "refs/remotes/" + remote + "/";
  auto out = run_git_text(root, {"symbolic-ref", "-q", prefix + "HEAD"});
  if (!out) return std::nullopt;
  std::string target = trim_owned(std::move(*out));
  // For "origin" the prefix has 20 characters, so "refs/remotes/origin/main" (24) gives "main". A
  // target equal to the bare prefix is refused, so the answer is never empty.
  if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return target.substr(prefix.size());
}

std::optional<std::string> current_branch(const std::string& root) {
  // This also names a branch that has no commit yet, since only the symbolic ref is read.
  auto out = run_git_text(root, {"symbolic-ref", "-q", "--short", "HEAD"});
  if (!out) return std::nullopt;
  std::string name = trim_owned(std::move(*out));
  if (name.empty()) return std::nullopt;
  return name;
}

bool ref_exists(const std::string& root, const std::string& full_name) {
  return run_git(root, true, {"show-ref", "--verify", "-q", full_name}).ok();
}

std::string trim_owned(std::string text) {
  std::string_view kept = trim_blanks(text);
  // The view points into text. With nothing trimmed the string itself is moved out; otherwise the
  // kept part is copied before text is destroyed.
  if (kept.size() == text.size()) return text;
  return std::string(kept);
}

}  // namespace ombrix::git
