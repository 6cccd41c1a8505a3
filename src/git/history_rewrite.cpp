#include "git/history_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "common/trim.h"
#include "git/changed_files.h"
#include "git/history_range.h"
#include "git/operation_steps.h"
#include "git/refs.h"
#include "git/runner.h"
#include "git/status.h"
#include "git/temp_folder.h"

namespace ombrix::git {
namespace {

constexpr std::string_view kNotOnBranch = "You are not on a branch. Switch to a branch to edit its history.";
constexpr std::string_view kNeedsMessage = "A commit needs a message.";
constexpr std::string_view kKeepReflog = "core.logAllRefUpdates=true";
constexpr std::string_view kMessageFile = "ombrix-message";
constexpr const char* kRebaseSettings[] = {
    "rebase.autoStash=false",       "rebase.rebaseMerges=false",         "rebase.updateRefs=false",
    "rebase.autoSquash=false",      "rebase.missingCommitsCheck=ignore", "rebase.abbreviateCommands=false"};

std::string moved(std::string_view sentence) { return std::string(kMovedMarker) + ": " + std::string(sentence); }
const std::string kMovedBranch = moved("the branch has changed since the question was asked. Nothing was rewritten.");
const std::string kMovedPlan = moved("the plan does not match the commits of the branch. Nothing was rewritten.");

std::string without_cr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r') out.push_back(c);
  return out;
}

std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}

// A git command that may move the branch: its reflog keeps the tip it left.
GitCommand rewriting_command(const std::string& root) {
  GitCommand cmd = git_command(root, false);
  cmd.args.insert(cmd.args.end(), {"-c", std::string(kKeepReflog)});
  // An editor that exits at once with success leaves each message as git prepared it, without
  // waiting for a user.
  cmd.env.push_back({"GIT_EDITOR", "true"});
  return cmd;
}

// Answers an empty text on success. args must not be empty, as its first entry names the command
// in the failure text.
Result<std::string> run_rewriting(const std::string& root, std::vector<std::string> args) {
  GitCommand cmd = rewriting_command(root);
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  if (!out->success) return make_error(failure_text(*out, args.front()));
  return std::string();
}

Result<std::filesystem::path> message_file_path(const std::string& root) {
  auto out = run_git_text(root, {"rev-parse", "--git-path", std::string(kMessageFile)});
  if (!out) return out.error();
  std::filesystem::path p(std::string(trim_blanks(*out)));
  if (p.is_relative()) p = std::filesystem::path(root) / p;
  return p;
}

// Writes a new file that must not exist yet and is never reached through a link.
Status write_exclusive(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the cause is saved first.
      int e = errno;
      ::close(fd);
      return make_error(std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return make_error(std::strerror(errno));
  return {};
}

Result<std::string> undo(const std::string& root, const std::vector<std::string>& parents) {
  if (parents.empty()) return make_error("This is the first commit: there is nothing to go back to.");
  if (parents.size() > 1) return make_error("The last commit is a merge commit: it can't be undone here.");
  // A soft reset moves only the branch: the index and the files stay, so the undone commit's
  // changes are left staged.
  return run_rewriting(root, {"reset", "--soft", "HEAD~1"});
}

Result<std::string> reword(const std::string& root, const std::optional<std::string>& message,
                           const std::vector<std::string>& parents) {
  std::string text = without_cr(message.value_or(""));
  if (trim_blanks(text).empty()) return make_error(std::string(kNeedsMessage));
  if (parents.size() > 1) return make_error("A merge commit can't be edited here.");
  // --amend --only without paths takes the old commit's files and leaves staged changes out.
  // --no-verify skips git's own commit-msg run, since that hook is run separately below when git
  // can do so. --cleanup=whitespace keeps lines that start with "#". -F stands last because the
  // file or "-" follows it.
  std::vector<std::string> commit{"commit", "--amend", "--only", "--no-verify", "--cleanup=whitespace", "-q", "-F"};
  GitCommand cmd = rewriting_command(root);
  cmd.args.insert(cmd.args.end(), commit.begin(), commit.end());
  ExecOptions options;
  std::optional<std::filesystem::path> file;
  if (hook_run_supported(root)) {
    auto path = message_file_path(root);
    if (!path) return path.error();
    file = *path;
    {
      std::ofstream out(*file, std::ios::binary | std::ios::trunc);
      out << trim_trailing(text) << '\n';
      if (!out.flush()) return make_error(std::strerror(errno));
    }
    // The hook may rewrite the file; the commit reads it afterwards and so picks up the change.
    auto hook = run_git(root, false, {"hook", "run", "--ignore-missing", "commit-msg", "--", file->string()});
    if (!hook) {
      std::error_code ignored;
      std::filesystem::remove(*file, ignored);
      return make_error("The commit-msg hook refused the message:\n" + hook.message());
    }
    cmd.args.push_back(file->string());
  } else {
    cmd.args.push_back("-");
    options.input = text;
  }
  auto out = exec_git(std::move(cmd), std::move(options));
  if (file) {
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
  }
  if (!out) return out.error();
  std::string report = git_output_message(*out);
  if (!out->success) return make_error(report);
  return report;
}

Result<std::string> plan(const std::string& root, const HistoryRewrite& r) {
  auto dirty = run_git_text(root, {"status", "--porcelain", "--untracked-files=no"});
  if (!dirty) return dirty.error();
  if (!trim_blanks(*dirty).empty())
    return make_error(
        "There are uncommitted changes to tracked files. Commit or discard them first: commits are only replayed from "
        "a clean state.");
  std::string range = "HEAD";
  if (r.base) {
    if (!is_full_commit_id(*r.base) || !run_git(root, true, {"merge-base", "--is-ancestor", *r.base, "HEAD"}))
      return make_error("That commit is not on the current branch.");
    range = *r.base + "..HEAD";
  }
  auto listed = run_git_text(root, {"rev-list", "--parents", range});
  if (!listed) return listed.error();
  std::unordered_set<std::string> branch;
  std::size_t start = 0;
  const std::string& text = *listed;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      std::size_t j = i;
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.empty()) continue;
    // rev-list --parents prints a commit followed by its parents, so three words or more mean a
    // merge; the first commit of the history has one.
    if (words.size() >= 3)
      return make_error("The merge commit " + std::string(words[0].substr(0, 7)) +
                        " is among these commits. Ombrix does not rewrite across a merge.");
    branch.emplace(words[0]);
  }
  std::unordered_set<std::string> planned;
  for (const auto& s : r.steps) planned.insert(s.sha);
  // The set is smaller than the list when a commit is named twice. With equal sizes and every step
  // found among the branch's commits, the two sets are the same. The order is not compared, since
  // a plan may reorder.
  if (planned.size() != r.steps.size() || r.steps.size() != branch.size()) return make_error(kMovedPlan);
  for (const auto& s : r.steps)
    if (!branch.contains(s.sha)) return make_error(kMovedPlan);

  // Dropping the only commit leaves nothing to replay, which build_history_todo refuses, so the
  // branch goes straight back to the base. --hard relies on the check above that tracked files
  // have no uncommitted changes.
  if (r.base && r.steps.size() == 1 && r.steps.front().action == "drop")
    return run_rewriting(root, {"reset", "--hard", *r.base});

  auto todo = build_history_todo(r.steps, hook_run_supported(root));
  if (!todo) return todo.error();
  auto folder = TempFolder::create();
  if (!folder) return make_error("could not write the plan: " + folder.message());
  const auto todo_path = folder->path() / "ombrix-rebase-todo";
  if (auto w = write_exclusive(todo_path, *todo); !w) return make_error("could not write the plan: " + w.message());

  GitCommand cmd = rewriting_command(root);
  cmd.env.push_back({"GIT_SEQUENCE_EDITOR", "cp " + shell_quote(todo_path.string())});
  for (const char* setting : kRebaseSettings) cmd.args.insert(cmd.args.end(), {"-c", setting});
  cmd.args.insert(cmd.args.end(), {"rebase", "-i", "--empty=keep", "--reschedule-failed-exec"});
  cmd.args.push_back(r.base ? *r.base : "--root");
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  std::string report = git_output_message(*out);
  if (out->success) return report;
  // With no rebase left open the report alone is the answer. Conflicts are for the user to solve,
  // so that rebase stays open. Another kind of stop, such as a commit-msg hook refusing a message,
  // is aborted to bring the branch back.
  if (!git_operation_in_progress(root)) return make_error(report);
  if (has_conflicts(root)) return make_error(report);
  auto aborted = abort_operation(root);
  if (aborted) return make_error(std::string(kHaltedMarker) + ": " + clean_git_error(report));
  return make_error(report + "\n" + aborted.message());
}

}  // namespace

// Between single quotes the shell takes every character literally, so only a quote needs care:
// it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  out += "'";
  return out;
}

std::string message_exec_line(bool hook, std::string_view message) {
  std::string text(trim_trailing(without_cr(message)));
  std::string quoted;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    if (!quoted.empty() || start > 0) quoted += ' ';
    quoted += shell_quote(std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const std::string commit(kMessageCommitCommand);
  if (!hook) return "exec printf '%s\\n' " + quoted + " | " + commit + " -";
  // The parts are joined with &&, so a failed write or a refusing hook fails the exec step and the
  // rebase stops before the commit.
  return "exec f=\"$(git rev-parse --git-path " + std::string(kMessageFile) + ")\" && printf '%s\\n' " + quoted +
         " >\"$f\" && git hook run --ignore-missing commit-msg -- \"$f\" && " + commit + " \"$f\"";
}

// Steps run oldest first. A new message waits in pending until the next pick or the end, so that
// fixups are folded in before the commit is reworded: pick A with a message, fixup B, pick C gives
// pick A, fixup B, exec, pick C.
Result<std::string> build_history_todo(const std::vector<HistoryStep>& steps, bool hook) {
  std::string todo;
  std::optional<std::string> pending;
  bool kept = false;
  auto flush = [&] {
    if (pending) todo += message_exec_line(hook, *pending) + "\n";
    pending.reset();
  };
  bool any = false;
  for (const auto& s : steps) {
    if (!is_full_commit_id(s.sha)) return make_error(std::string(kNotACommitId));
    if (s.action == "fixup") {
      if (!kept) return make_error("There is no commit below to fold into.");
      todo += "fixup " + s.sha + "\n";
      any = true;
    } else if (s.action == "pick") {
      flush();
      todo += "pick " + s.sha + "\n";
      any = true;
      kept = true;
      if (s.message) {
        if (trim_blanks(*s.message).empty()) return make_error(std::string(kNeedsMessage));
        pending = *s.message;
      }
    } else if (s.action != "drop") {
      return make_error("unknown step " + s.action);
    }
  }
  flush();
  if (!any) return make_error("Every commit would be dropped: that is a reset, not a history edit.");
  return todo;
}

// With --ignore-missing a hook name that does not exist still succeeds where git knows the
// subcommand, so the answer comes without running a real hook.
bool hook_run_supported(const std::string& root) {
  return run_git(root, true, {"hook", "run", "--ignore-missing", "ombrix-no-such-hook"}).ok();
}

Result<std::string> git_history_rewrite(const std::string& root, const HistoryRewrite& r) {
  if (auto op = git_operation_in_progress(root)) return make_error("A " + *op + " is in progress. Finish or abort it first.");
  if (!current_branch(root)) return make_error(std::string(kNotOnBranch));
  if (!is_full_commit_id(r.expected_tip)) return make_error(kMovedBranch);
  auto head = head_commit_sha(root);
  if (!head) return head.error();
  // Compared before an action starts, so a branch that moved since the caller read it is left
  // alone.
  if (*head != r.expected_tip) return make_error(kMovedBranch);
  auto parents = commit_parents(root, "HEAD");
  if (!parents) return parents.error();
  Result<std::string> answer = make_error("unknown action " + r.action);
  if (r.action == "undo") answer = undo(root, *parents);
  else if (r.action == "reword") answer = reword(root, r.message, *parents);
  else if (r.action == "plan") answer = plan(root, r);
  else return answer;
  // A message step of the replay leaves its file behind; with no rebase left it is stale.
  if (!git_operation_in_progress(root))
    if (auto file = message_file_path(root)) {
      std::error_code ignored;
      std::filesystem::remove(*file, ignored);
    }
  return answer;
}

}  // namespace ombrix::git
