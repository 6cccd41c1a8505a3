/*
 * Runs fetch, pull and push for a repository, lets another thread cancel them, and adds or
 * repoints remotes. run_remote_operation parses the name, enters the run in a process-wide table,
 * has prepare build the arguments, starts git and turns its output into a message. The table entry
 * exists before the first helper process and is removed by RunScope on every way out, so
 * cancel_remote_operations can mark a run that has no network process yet. The cancelled flag is
 * read again after preparation and after git ends, and it takes precedence over any other result.
 */
#include "git/remotes.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/trim.h"
#include "git/pieces.h"
#include "git/status.h"
#include "platform/process.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// run_remote_operation gets its operation as text, so an enumerator missing here could not be
// requested.
constexpr std::pair<RemoteOp, std::string_view> kOpNames[] = {
    {RemoteOp::Check, "check"},         {RemoteOp::Fetch, "fetch"},        {RemoteOp::Pull, "pull"},
    {RemoteOp::PullMerge, "pull-merge"}, {RemoteOp::PullRebase, "pull-rebase"}, {RemoteOp::Push, "push"},
    {RemoteOp::PushForce, "push-force"},
};

constexpr std::string_view kHeadsPrefix = "refs/heads/";

std::string trimmed(std::string_view s) { return std::string(trim_blanks(s)); }

// The network processes that are running, so that `git_cancel_remote` can end them. The
// processes belong to the whole program (whichever window started them), so the table does
// too; its lock is held for one insert, lookup or removal.
class RunningRemotes {
 public:
  // Registers a run with no child yet. Ids count up from 1 and are not reused, so several runs on
  // the same root keep separate entries.
  std::uint64_t begin(const std::string& root) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = ++last_id_;
    runs_.emplace(id, Run{root, nullptr, false});
    return id;
  }

  // False when the operation was cancelled before its process started: the caller ends it.
  bool attach(std::uint64_t id, std::shared_ptr<platform::ChildProcess> child) {
    // Testing the flag and storing the child happen under one lock. A cancel therefore comes
    // either before, and attach answers false, or after, and finds the child to kill; there is no
    // gap between the two.
    std::lock_guard lock(mutex_);
    auto it = runs_.find(id);
    if (it == runs_.end() || it->second.cancelled) return false;
    it->second.child = std::move(child);
    return true;
  }

  bool cancelled(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(id);
    return it != runs_.end() && it->second.cancelled;
  }

  void end(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    runs_.erase(id);
  }

  // Marks every run whose root is the same text; another spelling of the same directory does not
  // match. True also covers runs that have no process yet. The shared pointers copied out keep
  // each child object alive even if its run ends and erases the entry meanwhile.
  bool cancel(const std::string& root) {
    std::vector<std::shared_ptr<platform::ChildProcess>> children;
    bool any = false;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, run] : runs_) {
        if (run.root != root) continue;
        any = true;
        run.cancelled = true;
        if (run.child) children.push_back(run.child);
      }
    }
    // Outside the lock: ending a tree waits for the child to be reaped.
    for (auto& child : children) child->kill_tree();
    return any;
  }

 private:
  struct Run {
    std::string root;
    // Null until attach stores the started process.
    std::shared_ptr<platform::ChildProcess> child;
    bool cancelled;
  };
  std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, Run> runs_;
};

RunningRemotes& running_remotes() {
  // Created on first use, which the language makes thread-safe, and shared by all callers until
  // the program exits.
  static RunningRemotes runs;
  return runs;
}

// One operation's entry in the table, removed however the operation ends.
class RunScope {
 public:
  explicit RunScope(const std::string& root) : id_(running_remotes().begin(root)) {}
  ~RunScope() { running_remotes().end(id_); }
  // A copy would call end for the same id when destroyed and drop the entry of a run that is still
  // going.
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  std::uint64_t id() const { return id_; }
  bool cancelled() const { return running_remotes().cancelled(id_); }

 private:
  std::uint64_t id_;
};

// The user's own SSH command always wins over batch mode: the variable set at all (even
// empty) or a configured core.sshCommand keeps the setting out.
bool use_batch_ssh(const std::string& root) {
  if (std::getenv("GIT_SSH_COMMAND") != nullptr) return false;
  // git config exits with an error when the key is unset, and that failure is what allows batch
  // mode; any other failure of this run counts the same way.
  return !run_git(root, true, {"config", "--get", "core.sshCommand"}).ok();
}

// git takes a remote named "-v" (which `git remote add --` accepts) for an option; a "--"
// before such a name keeps it a name.
void end_options_before(std::vector<std::string>& args, const std::string& name) {
  if (!name.empty() && name.front() == '-') args.push_back("--");
}

// The push arguments: "push" alone with an upstream, else the branch published to "origin"
// (or the first remote) under its own name and tracked from then on.
Result<std::vector<std::string>> push_arguments(const std::string& root) {
  // "@{u}" resolves only when the current branch has an upstream. Any failure here leads to the
  // publishing path below.
  if (run_git(root, true, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}).ok()) return std::vector<std::string>{"push"};
  auto remotes = list_remotes(root);
  if (!remotes) return remotes.error();
  if (remotes->empty()) return make_error("this repository has no remote to push to");
  // The first remote is the fallback: "backup" and "origin" give "origin", "backup" and "fork"
  // give "backup".
  std::string chosen = remotes->front();
  for (const auto& r : *remotes)
    if (r == "origin") chosen = r;
  std::vector<std::string> args = {"push", "--set-upstream"};
  end_options_before(args, chosen);
  args.push_back(chosen);
  // HEAD as the refspec pushes the current branch to the same name on the remote.
  args.push_back("HEAD");
  return args;
}

// What one operation adds to the base git command, in the form run_remote_operation consumes.
struct NetworkRun {
  std::vector<std::string> args;
  std::vector<platform::EnvChange> env;
  // Its presence also tells run_remote_operation to word a failure as that of a lease push.
  std::optional<ForcePushTarget> lease;  // push-force only
};

// Builds the arguments without starting the network operation itself, though the push cases and
// Check run short local git commands to decide them. A failure here means the operation never
// starts.
Result<NetworkRun> prepare(const std::string& root, RemoteOp op) {
  NetworkRun run;
  switch (op) {
    case RemoteOp::Fetch:
      run.args = {"fetch", "--all", "--prune"};
      break;
    case RemoteOp::Pull:
      run.args = {"pull"};
      break;
    case RemoteOp::PullMerge:
      run.args = {"pull", "--no-rebase"};
      break;
    case RemoteOp::PullRebase:
      run.args = {"pull", "--rebase"};
      break;
    case RemoteOp::Push: {
      auto args = push_arguments(root);
      if (!args) return args.error();
      run.args = std::move(*args);
      break;
    }
    case RemoteOp::PushForce: {
      // Asked before the target is read: a rebase detaches HEAD, and in the other order the user
      // would be told that they are not on a branch.
      if (auto busy = git_operation_in_progress(root))
        return make_error("A " + *busy + " is in progress. Finish or abort it first.");
      auto target = force_push_target(root);
      if (!target) return target.error();
      // The lease names the expected id outright: the server's branch is replaced only while it
      // still stands at remote_tip, the commit last recorded here.
      run.args = {"push", "--force-with-lease=refs/heads/" + target->remote_branch + ":" + target->remote_tip};
      end_options_before(run.args, target->remote);
      run.args.push_back(target->remote);
      // Both sides are spelled out because the names may differ: local "dev" tracking "main" gives
      // "refs/heads/dev:refs/heads/main".
      run.args.push_back("refs/heads/" + target->branch + ":refs/heads/" + target->remote_branch);
      // Moved only now, since the arguments above still read its strings.
      run.lease = std::move(*target);
      break;
    }
    case RemoteOp::Check: {
      // The "-c" settings belong to git itself and must stand before the "fetch" subcommand. An
      // HTTP transfer that stays below 1000 bytes per second for 20 seconds is given up.
      run.args = {"-c", "http.lowSpeedLimit=" + std::to_string(kCheckLowSpeedBytesPerSecond), "-c",
                  "http.lowSpeedTime=" + std::to_string(kCheckLowSpeedSeconds)};
      if (use_batch_ssh(root)) {
        run.args.push_back("-c");
        run.args.push_back(std::string("core.sshCommand=") + kCheckSshCommand);
      }
      for (const char* a : {"fetch", "--prune", "--no-tags", "--quiet"}) run.args.push_back(a);
      // Keeps Git Credential Manager from opening a prompt during the background check.
      run.env.push_back({"GCM_INTERACTIVE", "never"});
      break;
    }
  }
  return run;
}

}  // namespace

std::vector<std::string> listed_names(std::string_view output) {
  std::vector<std::string> names;
  for (std::string_view line : split_lines(output)) {
    line = trim_blanks(line);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

std::optional<RemoteOp> parse_remote_op(std::string_view name) {
  for (const auto& [op, text] : kOpNames)
    if (text == name) return op;
  return std::nullopt;
}

Result<std::vector<std::string>> list_remotes(const std::string& root) {
  auto out = run_git_text(root, {"remote"});
  if (!out) return out.error();
  return listed_names(*out);
}

// Each step needs the one before: the branch name forms both config keys, and the remote and merge
// values form the tracking ref. No network is used, so remote_tip is what this repository last
// recorded, not necessarily what the server holds.
Result<ForcePushTarget> force_push_target(const std::string& root) {
  ForcePushTarget t;
  auto head = run_git_text(root, {"symbolic-ref", "-q", "--short", "HEAD"});
  if (!head) return make_error(kNotOnBranch);
  t.branch = trimmed(*head);
  const std::string no_target = t.branch + " has no remote branch to replace.";
  auto remote = run_git_text(root, {"config", "--get", "branch." + t.branch + ".remote"});
  if (!remote) return make_error(no_target);
  t.remote = trimmed(*remote);
  auto merge = run_git_text(root, {"config", "--get", "branch." + t.branch + ".merge"});
  if (!merge) return make_error(no_target);
  std::string merge_ref = trimmed(*merge);
  // "refs/heads/main" has 15 characters against the prefix's 11 and gives "main"; a merge setting
  // such as "refs/tags/v1" is refused.
  if (merge_ref.size() <= kHeadsPrefix.size() || merge_ref.compare(0, kHeadsPrefix.size(), kHeadsPrefix) != 0)
    return make_error(no_target);
  t.remote_branch = merge_ref.substr(kHeadsPrefix.size());
  auto tip = run_git_text(root, {"rev-parse", "--verify", "-q", "refs/remotes/" + t.remote + "/" + t.remote_branch + "^{commit}"});
  if (!tip) return make_error(no_target);
  t.remote_tip = trimmed(*tip);
  return t;
}

std::string remote_cancelled_text(std::string_view op) { return "The " + std::string(op) + " was cancelled."; }

Result<std::string> run_remote_operation(const std::string& root, const std::string& op_text) {
  auto op = parse_remote_op(op_text);
  if (!op) return make_error("unknown remote operation " + op_text);
  // Opened before prepare, so a cancel that arrives during the helper runs is remembered. An
  // unknown operation has already returned and never enters the table.
  RunScope scope(root);
  auto prepared = prepare(root, *op);
  // Comes before the error test, so a cancelled run is reported as cancelled even when preparation
  // failed as well.
  if (scope.cancelled()) return make_error(remote_cancelled_text(op_text));
  if (!prepared) return prepared.error();

  // The optional-locks flag stays off: every one of these writes refs or the working tree.
  GitCommand cmd = git_command(root, false);
  cmd.args.insert(cmd.args.end(), prepared->args.begin(), prepared->args.end());
  cmd.env.insert(cmd.env.end(), prepared->env.begin(), prepared->env.end());
  ExecOptions options;
  const std::uint64_t id = scope.id();
  // The id is captured by value. If the run was cancelled just before git started, attach refuses
  // the child and it is killed here, because cancel could not have seen it.
  options.on_start = [id](const std::shared_ptr<platform::ChildProcess>& child) {
    if (!running_remotes().attach(id, child)) child->kill_tree();
  };
  auto out = exec_git(std::move(cmd), std::move(options));
  // A killed process looks like an ordinary failure, so the flag is read first. A cancel that
  // arrives after git finished its work but before this line still answers "cancelled", although
  // refs may have changed.
  if (scope.cancelled()) return make_error(remote_cancelled_text(op_text));
  if (!out) return out.error();

  std::string message = git_output_message(*out);
  if (out->success) return message.empty() ? std::string("Done.") : message;
  if (prepared->lease) {
    // "stale info" is git's reason when the server's branch is no longer at the leased id. Only
    // this case gets the advice to fetch; other push failures show git's own message.
    if (message.find("stale info") != std::string::npos)
      return make_error(prepared->lease->remote + "/" + prepared->lease->remote_branch +
                        " has commits you have not fetched. Fetch and look at them first.");
    return make_error(message.empty() ? std::string("git push failed") : message);
  }
  return make_error(message.empty() ? "git " + op_text + " failed" : message);
}

bool cancel_remote_operations(const std::string& root) { return running_remotes().cancel(root); }

namespace {

constexpr const char* kNeedsNameAndUrl = "a remote needs a name and a URL";

}  // namespace

// The "--" lets a name that begins with "-" through as a name.
Status add_remote(const std::string& root, const std::string& name_in, const std::string& url_in) {
  std::string name = trimmed(name_in), url = trimmed(url_in);
  if (name.empty() || url.empty()) return make_error(kNeedsNameAndUrl);
  auto out = run_git(root, false, {"remote", "add", "--", name, url});
  if (!out) return out.error();
  return {};
}

// With name "origin" and remotes "origin" and "origin/team", "refs/remotes/origin/main" becomes a
// delete line and "refs/remotes/origin/team/x" is left out. Works on text alone and starts no
// process.
std::string remote_ref_deletions(std::string_view output, const std::string& name,
                                 const std::vector<std::string>& remotes) {
  // Remotes "{name}/x" keep their references below "refs/remotes/{name}/x/": not ours.
  std::vector<std::string> foreign;
  for (const auto& r : remotes)
    if (r.size() > name.size() + 1 && r.compare(0, name.size() + 1, name + "/") == 0)
      foreign.push_back("refs/remotes/" + r + "/");
  std::string script;
  for (std::string_view line : split_lines(output)) {
    if (line.empty()) continue;
    bool theirs = false;
    for (const auto& prefix : foreign)
      if (line.substr(0, prefix.size()) == prefix) theirs = true;
    if (theirs) continue;
    script += "delete ";
    script += line;
    script += '\n';
  }
  return script;
}

Status set_remote_url(const std::string& root, const std::string& name_in, const std::string& url_in) {
  std::string name = trimmed(name_in), url = trimmed(url_in);
  if (name.empty() || url.empty()) return make_error(kNeedsNameAndUrl);
  // The URL is written first, so an error from a later step reaches the caller with the new URL
  // already in place.
  if (auto set = run_git(root, false, {"remote", "set-url", "--", name, url}); !set) return set.error();
  // The tracking refs describe branches seen at the old URL, which is why they are collected for
  // deletion.
  auto refs = run_git_text(root, {"for-each-ref", "--format=%(refname)", "refs/remotes/" + name + "/"});
  if (!refs) return refs.error();
  if (refs->empty()) return {};
  auto remotes = list_remotes(root);
  if (!remotes) return remotes.error();
  std::string script = remote_ref_deletions(*refs, name, *remotes);
  // Empty when every listed ref belongs to a longer remote name; no update is started then.
  if (script.empty()) return {};
  // Without "--no-deref", deleting the symbolic "refs/remotes/origin/HEAD" would act on the branch
  // it points to. All deletions go in as one transaction, so a failure leaves no half-deleted set.
  auto deleted = run_git(root, false, {"update-ref", "--no-deref", "--stdin"}, std::move(script));
  if (!deleted) return deleted.error();
  return {};
}

}  // namespace ombrix::git
