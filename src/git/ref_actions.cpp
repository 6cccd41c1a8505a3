/*
 * Applies one named change to a branch or tag, after ref_action has trimmed its inputs and chosen
 * the helper. Each helper first qualifies the name to a full ref, so an unknown one fails before
 * anything changes, and makes its changes through run_git_no_editor. What a deletion needs to
 * report is read beforehand, since the ref is gone afterwards. A forced deletion and a rename add
 * checks of their own, because git alone would not refuse or survive those cases.
 */
#include "git/ref_actions.h"

#include "common/trim.h"
#include "git/refs.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Only A to Z are folded; other bytes, those of non-ASCII letters included, have to match
  // exactly.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

Result<std::string> delete_tag(const std::string& root, const std::string& name) {
  auto full = qualify_ref(root, RefKind::Tag, name);
  if (!full) return full.error();
  // The tag has to be resolved while it still exists. If that fails, the deletion goes on and
  // answers an empty text.
  auto id = short_commit_id(root, *full);
  std::string shown = id ? std::move(*id) : std::string();
  auto done = run_git_no_editor(root, {"tag", "-d", name});
  if (!done) return done.error();
  return shown;
}

Result<std::string> set_upstream(const std::string& root, const std::string& name, const std::string& arg) {
  auto full = qualify_ref(root, RefKind::Branch, name);
  if (!full) return full.error();
  if (arg.empty() || arg.front() == '-') return make_error("Choose a remote branch to track.");
  // The full ref rules out a local branch of the same name: "origin/main" becomes
  // "refs/remotes/origin/main".
  return run_git_no_editor(root, {"branch", "--set-upstream-to=refs/remotes/" + arg, name});
}

Result<std::string> unset_upstream(const std::string& root, const std::string& name) {
  auto full = qualify_ref(root, RefKind::Branch, name);
  if (!full) return full.error();
  return run_git_no_editor(root, {"branch", "--unset-upstream", name});
}

Result<std::string> delete_branch(const std::string& root, const std::string& name, bool force,
                                  const std::string& shown_id) {
  auto full = qualify_ref(root, RefKind::Branch, name);
  if (!full) return full.error();
  if (auto current = current_branch(root); current && *current == name)
    return make_error("You are on " + name + ". Switch to another branch first.");
  // Unlike for a tag, a branch whose id cannot be read is not deleted, so a success always has an
  // id to report.
  auto id = short_commit_id(root, *full);
  if (!id) return id.error();
  if (!force) {
    auto done = run_git_no_editor(root, {"branch", "-d", name});
    if (!done) {
      // git's refusal becomes the fixed marker, so that callers can tell it from other errors,
      // which pass through in git's words.
      if (done.message().find("not fully merged") != std::string::npos) return make_error(kNotMerged);
      return done.error();
    }
    return std::move(*id);
  }
  // Deleted only while the branch still points at the very commit the user was shown.
  auto tip = full_commit_id(root, *full);
  if (!tip) return tip.error();
  // The shown id must be the full one: an abbreviation is refused even when the tip begins with
  // it. A missing argument arrives here as an empty text and is refused too.
  if (!is_full_object_id(shown_id) || shown_id != *tip)
    return make_error("\"" + name + "\" changed while the question was open. Nothing was deleted.");
  auto done = run_git_no_editor(root, {"branch", "-D", name});
  if (!done) return done.error();
  return std::move(*id);
}

Result<std::string> rename_branch(const std::string& root, const std::string& name, const std::string& new_name) {
  auto full = qualify_ref(root, RefKind::Branch, name);
  if (!full) return full.error();
  if (new_name.empty() || new_name.front() == '-' ||
      !run_git(root, true, {"check-ref-format", "--branch", new_name}).ok())
    return make_error("\"" + new_name + "\" is not a valid name");
  // Has to come before the comparison without case, which also holds for equal names and would
  // send them through the two-step rename.
  if (new_name == name) return make_error("The branch is already called \"" + name + "\".");
  if (same_ignoring_ascii_case(new_name, name)) {
    // The ref store may not tell the two names apart: move aside first.
    auto temporary = free_temporary_branch_name(root, new_name);
    // Nothing has been renamed yet, so giving up here needs no undoing.
    if (!temporary) return make_error("no free temporary name");
    auto aside = run_git_no_editor(root, {"branch", "-m", name, *temporary});
    if (!aside) return aside.error();
    // For "main" to "Main" the steps are "main" to "Main-renaming-0" to "Main". This path skips
    // the existence check of the other one, since "refs/heads/Main" may resolve to the old branch
    // itself; if git refuses the name, the old one is put back.
    auto moved = run_git_no_editor(root, {"branch", "-m", *temporary, new_name});
    if (!moved) {
      (void)run_git_no_editor(root, {"branch", "-m", *temporary, name});
      // Answers why the rename failed, not how putting the old name back went.
      return moved.error();
    }
  } else {
    if (ref_exists(root, "refs/heads/" + new_name))
      return make_error("A branch named \"" + new_name + "\" already exists.");
    auto moved = run_git_no_editor(root, {"branch", "-m", name, new_name});
    if (!moved) return moved.error();
  }
  // Asked under the new name, since git moves the branch's configuration along with it. The rename
  // is already done, so a failed read answers an empty text, the same as having no upstream.
  auto upstream = run_git_text(root, {"for-each-ref", "--format=%(upstream:short)", "refs/heads/" + new_name});
  return upstream ? trim_owned(std::move(*upstream)) : std::string();
}

}  // namespace

Result<std::string> run_git_no_editor(const std::string& root, const std::vector<std::string>& args) {
  GitCommand cmd = git_command(root, false);
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  // Keeps a command that would open an editor from waiting for input nobody can give.
  cmd.env.push_back({"GIT_EDITOR", "true"});
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  std::string message = git_output_message(*out);
  if (!out->success) return make_error(std::move(message));
  return message;
}

std::optional<std::string> free_temporary_branch_name(const std::string& root, const std::string& base) {
  for (int k = 0; k < 100; ++k) {
    std::string candidate = base + "-renaming-" + std::to_string(k);
    if (!ref_exists(root, "refs/heads/" + candidate)) return candidate;
  }
  return std::nullopt;
}

bool is_full_object_id(const std::string& text) {
  // The lengths of a SHA-1 and a SHA-256 id in hexadecimal.
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

Result<std::string> ref_action(const std::string& root, const std::string& action, const std::string& raw_name,
                               const std::optional<std::string>& raw_arg) {
  const std::string name(trim_blanks(raw_name));
  // What this means depends on the action: the remote branch to track, the commit id shown to the
  // user, or the new name. Deleting a tag and unsetting an upstream ignore it, as does a safe
  // branch deletion.
  const std::string arg = raw_arg ? std::string(trim_blanks(*raw_arg)) : std::string();
  if (action == "tag-delete") return delete_tag(root, name);
  if (action == "upstream-set") return set_upstream(root, name, arg);
  if (action == "upstream-unset") return unset_upstream(root, name);
  if (action == "branch-delete") return delete_branch(root, name, false, arg);
  if (action == "branch-delete-force") return delete_branch(root, name, true, arg);
  if (action == "branch-rename") return rename_branch(root, name, arg);
  return make_error("unknown action " + action);
}

}  // namespace ombrix::git
