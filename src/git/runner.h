// The one way the back end starts git: fixed leading options and environment for every run,
// no terminal and no prompts, input fed on its own thread, both output streams collected
// together, and a failed run turned into the text the user sees. Stateless; every call
// starts one process and waits for it. The branch, merge and history commands use it too.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/process.h"

namespace ombrix::git {

// One finished process.
struct GitOutput {
  std::string stdout_bytes;  // as written
  std::string stderr_text;   // lossy UTF-8, trimmed at both ends
  bool success = false;      // exit code 0
  // Standard output passed the caller's limit: the process was killed and `stdout_bytes`
  // holds only the part before the limit.
  bool stdout_over_limit = false;
};

// A prepared, not yet started git process. Callers may append arguments and environment
// changes (applied after the runner's own, so a caller can set a variable the runner drops).
using GitCommand = platform::ProcessSpec;

// git [--no-optional-locks] --literal-pathspecs -C root -c core.quotepath=off
//     -c i18n.logOutputEncoding=UTF-8 -c color.ui=false -c log.showSignature=false
// with GIT_TERMINAL_PROMPT=0, git's messages in English (they are matched as text), and
// the inherited variables that would point git at another repository or index removed.
GitCommand git_command(const std::string& root, bool no_optional_locks);

struct ExecOptions {
  std::optional<std::string> input{};  // standard input; none: /dev/null
  std::size_t max_stdout = static_cast<std::size_t>(-1);
  // Called once the process has started, before its output is read: a caller that must be
  // able to end the run from another thread (a network operation the user cancels) keeps it.
  std::function<void(const std::shared_ptr<platform::ChildProcess>&)> on_start{};
};

// Runs a prepared command (git's or another program's). Fails only when it cannot be
// started ("could not run git: {reason}") or read or waited for ("git: {reason}").
Result<GitOutput> exec_git(GitCommand command, ExecOptions options = {});

// git_command + args + exec_git: standard output on success; on failure git's trimmed error
// output, or "git {args[0]} failed" when it wrote none.
Result<std::string> run_git(const std::string& root, bool no_optional_locks, const std::vector<std::string>& args,
                            std::optional<std::string> input = std::nullopt);

// run_git without locks and input, its output as lossy UTF-8 (not trimmed).
Result<std::string> run_git_text(const std::string& root, const std::vector<std::string>& args);

// The failure text of a finished run by the rule of run_git.
std::string failure_text(const GitOutput& out, std::string_view subcommand);

// Trimmed standard output and standard error, the empty ones left out, joined by "\n".
std::string git_output_message(const GitOutput& out);

// True when the index holds unmerged entries; false also when git cannot tell.
bool has_conflicts(const std::string& root);

// The parents of `rev`, first parent first; empty for a root commit.
Result<std::vector<std::string>> commit_parents(const std::string& root, const std::string& rev);

}  // namespace ombrix::git
