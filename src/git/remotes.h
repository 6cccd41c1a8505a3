// The current branch's network operations against its remote (fetch, the pulls, push, the
// lease push and the quiet background "check"), the repository's list of remotes and the
// changes to it. Every process goes through the git runner; no state is kept here except
// the running network processes, so that the user can cancel one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "git/runner.h"

namespace ombrix::git {

// The seven operations of `git_remote`, by their names on the wire.
enum class RemoteOp {
  Check,       // "check": quiet fetch of the default remote, never asks anything
  Fetch,       // "fetch"
  Pull,        // "pull"
  PullMerge,   // "pull-merge"
  PullRebase,  // "pull-rebase"
  Push,        // "push"
  PushForce,   // "push-force": replaces the remote branch under a lease
};

// Exact, case-sensitive names; anything else is none.
std::optional<RemoteOp> parse_remote_op(std::string_view name);

// The values that keep "check" from hanging on a slow or silent network.
inline constexpr int kCheckLowSpeedBytesPerSecond = 1000;
inline constexpr int kCheckLowSpeedSeconds = 20;
// Batch mode: no password or passphrase prompt; an SSH connection gets 15 seconds.
inline constexpr const char* kCheckSshCommand = "ssh -o BatchMode=yes -o ConnectTimeout=15";

// A list git prints one name a line (remotes, accounts): each line trimmed of blanks, the
// empty ones left out, in order.
std::vector<std::string> listed_names(std::string_view output);

// FROZEN: the branch commands (push of a ref, branch and ref information, checkout) call it.
// The names of the repository's remotes, in the order `git remote` prints them (git sorts
// them by name). Runs `git --no-optional-locks ... remote`; every line is trimmed of blanks
// and empty lines are skipped. Fails with the runner's text (git's trimmed error output, or
// "git remote failed"); never starts more than that one process.
Result<std::vector<std::string>> list_remotes(const std::string& root);

// What a force push of the current branch would replace.
struct ForcePushTarget {
  std::string branch;         // short name of the current branch ("main")
  std::string remote;         // branch.<branch>.remote
  std::string remote_branch;  // branch.<branch>.merge without its leading "refs/heads/"
  std::string remote_tip;     // full id of refs/remotes/<remote>/<remote_branch>, as git prints it
};

inline constexpr const char* kNotOnBranch = "You are not on a branch.";

// FROZEN: the force-push preview of the branch commands calls it.
// Reads only (every run with --no-optional-locks), in this order: symbolic-ref -q --short HEAD,
// config --get branch.<b>.remote, config --get branch.<b>.merge, rev-parse --verify -q
// refs/remotes/<r>/<rb>^{commit}. Errors, exactly:
//   - "You are not on a branch." when HEAD is detached or the first run fails for any reason
//     (git's own text is dropped);
//   - "{branch} has no remote branch to replace." when the branch has no remote, no merge
//     setting, a merge value that does not begin with "refs/heads/" (case-sensitive; the
//     bare prefix with nothing after it counts as none), or the remote-tracking reference
//     does not exist.
// All four values are trimmed of blanks.
Result<ForcePushTarget> force_push_target(const std::string& root);

// The text `git_remote` answers when `git_cancel_remote` ended its process.
std::string remote_cancelled_text(std::string_view op);

// `git_remote`: runs one operation in `root` (used as given, not looked up again) and answers
// git's message, or "Done." when git printed nothing. Errors are the texts of the operation's
// rules, "unknown remote operation {op}" for a name that is not one of the seven, and
// "The {op} was cancelled." when `cancel_remote_operations` ended it.
Result<std::string> run_remote_operation(const std::string& root, const std::string& op);

// `git_cancel_remote`: ends every network process `run_remote_operation` is running for
// `root` (with everything they started) and makes an operation that is between two of its
// processes stop before the next. Answers whether anything was running.
bool cancel_remote_operations(const std::string& root);

// `git_add_remote`: `git remote add -- name url` with both trimmed.
Status add_remote(const std::string& root, const std::string& name, const std::string& url);

// `git_set_remote_url`: `git remote set-url -- name url`, then every remote-tracking
// reference of that remote (and none of another remote whose name begins with "{name}/")
// deleted in one `update-ref --no-deref --stdin` transaction.
Status set_remote_url(const std::string& root, const std::string& name, const std::string& url);

// The "delete" lines of `update-ref --stdin` for the `for-each-ref` output of remote `name`:
// refs of a longer remote "{name}/..." that shares the prefix are left out.
std::string remote_ref_deletions(std::string_view for_each_ref_output, const std::string& name,
                                 const std::vector<std::string>& remotes);

}  // namespace ombrix::git
