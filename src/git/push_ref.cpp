/*
 * Sends or deletes one ref with a single git push, after push_ref has trimmed the name and picked
 * the path by kind. Each path first qualifies the name, then settles the remote, and only then
 * runs the push, so a bad name or a missing remote ends it early. Whether anything was sent, or
 * the branch was already gone, is read from git's message text, which run_git_push therefore
 * returns on success too.
 */
#include "git/push_ref.h"

#include "common/trim.h"
#include "git/refs.h"
#include "git/remotes.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// git exits with success whether or not it had something to send, so only its text tells the two
// apart.
bool reported_up_to_date(const std::string& message) { return contains(message, "Everything up-to-date"); }

// A remote name that git would read as an option goes after "--".
void add_remote(std::vector<std::string>& args, const std::string& remote) {
  if (!remote.empty() && remote.front() == '-') args.push_back("--");
  args.push_back(remote);
}

Result<PushRefResult> push_tag(const std::string& root, const std::string& name) {
  auto full = qualify_ref(root, RefKind::Tag, name);
  if (!full) return full.error();
  auto remote = push_remote(root);
  if (!remote) return remote.error();
  std::vector<std::string> args;
  add_remote(args, *remote);
  args.push_back(*full);
  auto pushed = run_git_push(root, args);
  if (!pushed) return pushed.error();
  PushRefResult r;
  r.remote = std::move(*remote);
  r.branch = name;
  r.up_to_date = reported_up_to_date(*pushed);
  return r;
}

Result<PushRefResult> push_branch(const std::string& root, const std::string& name) {
  auto full = qualify_ref(root, RefKind::Branch, name);
  if (!full) return full.error();
  auto configured_remote = branch_config(root, name, "remote");
  auto merge = branch_config(root, name, "merge");
  constexpr std::string_view kHeads = "refs/heads/";
  PushRefResult r;
  bool set_upstream = true;
  // The configured upstream is used only when it names a branch on a real remote; "." is git's
  // notation for an upstream in this same repository. Anything else publishes the branch under its
  // own name on the push remote and sets the upstream.
  if (configured_remote && merge && *configured_remote != "." && merge->compare(0, kHeads.size(), kHeads) == 0) {
    r.remote = *configured_remote;
    // The remote name may differ from the local one: "topic" with merge "refs/heads/feature/x" is
    // pushed as "refs/heads/topic:refs/heads/feature/x".
    r.branch = merge->substr(kHeads.size());
    set_upstream = false;
  } else {
    auto remote = push_remote(root);
    if (!remote) return remote.error();
    r.remote = std::move(*remote);
    r.branch = name;
  }
  std::vector<std::string> args;
  if (set_upstream) args.push_back("--set-upstream");
  add_remote(args, r.remote);
  // Full ref names on both sides keep a tag of the same name from making the push ambiguous.
  args.push_back("refs/heads/" + name + ":refs/heads/" + r.branch);
  auto pushed = run_git_push(root, args);
  if (!pushed) return pushed.error();
  if (set_upstream) r.tracking = r.remote + "/" + r.branch;
  r.up_to_date = reported_up_to_date(*pushed);
  return r;
}

Result<PushRefResult> delete_remote_branch(const std::string& root, const std::string& name) {
  auto full = qualify_ref(root, RefKind::Remote, name);
  if (!full) return full.error();
  auto split = split_remote_branch(root, name);
  if (!split) return make_error("\"" + name + "\" is not a branch on a remote of this repository.");
  PushRefResult r;
  r.remote = split->first;
  r.branch = split->second;
  // Checked before the push, so a refusal leaves the remote untouched. When no default branch can
  // be read, the deletion goes on.
  if (auto head = remote_default_branch(root, r.remote); head && *head == r.branch)
    return make_error(r.branch + " is " + r.remote + "'s default branch.");
  // Read before the push, because a successful deletion also removes the remote-tracking ref. A
  // failed lookup leaves `was` empty and stops nothing.
  if (auto id = short_commit_id(root, *full)) r.was = std::move(*id);
  std::vector<std::string> args = {"--delete"};
  add_remote(args, r.remote);
  args.push_back("refs/heads/" + r.branch);
  auto pushed = run_git_push(root, args);
  const std::string& message = pushed ? *pushed : pushed.message();
  // Looked at before the failure check below: git may report a missing remote ref as an error, yet
  // here the wanted state is already reached.
  if (contains(message, "non-existent ref") || contains(message, "remote ref does not exist")) {
    std::vector<std::string> fetch = {"fetch", "--prune"};
    add_remote(fetch, r.remote);
    (void)run_git(root, false, fetch);
    // The fetch may fail or leave this ref in place, so the ref is then removed directly. Neither
    // result is checked, and the answer is `gone` either way.
    if (ref_exists(root, *full)) (void)run_git(root, false, {"update-ref", "-d", *full});
    r.gone = true;
    return r;
  }
  if (!pushed) return pushed.error();
  return r;
}

}  // namespace

Result<std::string> push_remote(const std::string& root) {
  auto remotes = list_remotes(root);
  if (!remotes) return remotes.error();
  if (remotes->empty()) return make_error("this repository has no remote to push to");
  // "origin" wins wherever it stands in the list: "backup", "origin" gives "origin", while
  // "backup", "fork" gives "backup".
  for (const auto& r : *remotes)
    if (r == "origin") return r;
  return remotes->front();
}

std::optional<std::string> branch_config(const std::string& root, const std::string& branch, const std::string& key) {
  auto out = run_git_text(root, {"config", "--get", "branch." + branch + "." + key});
  // A failed run and an empty value look the same to callers: push_branch then treats the branch
  // as having no upstream.
  if (!out) return std::nullopt;
  std::string value = trim_owned(std::move(*out));
  if (value.empty()) return std::nullopt;
  return value;
}

Result<std::string> run_git_push(const std::string& root, const std::vector<std::string>& args) {
  GitCommand cmd = git_command(root, false);
  cmd.args.push_back("push");
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  std::string message = git_output_message(*out);
  // An error always carries some text, even when git exits with failure and prints nothing.
  if (!out->success) return make_error(message.empty() ? "git push failed" : std::move(message));
  return message;
}

Result<PushRefResult> push_ref(const std::string& root, const std::string& kind, const std::string& raw_name) {
  const std::string name(trim_blanks(raw_name));
  if (kind == "branch") return push_branch(root, name);
  if (kind == "tag") return push_tag(root, name);
  if (kind == "delete") return delete_remote_branch(root, name);
  return make_error("unknown kind of push " + kind);
}

}  // namespace ombrix::git
