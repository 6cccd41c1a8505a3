/*
 * Builds git command lines, runs them as child processes and turns the outcome into a value or an
 * error text. git_command prepares the process, exec_git starts it and collects both streams, and
 * run_git joins the two for the usual case. exec_git reports a nonzero exit through `success` and
 * not as an error, so whoever calls it directly must check that field and the over-limit flag. The
 * remaining functions either query the repository through run_git or format a finished run.
 */
#include "git/runner.h"

#include <utility>

#include "common/trim.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// Set by hooks, aliases and `rebase -x` shells: inherited, any of them would send every run
// to that repository, object store or index whatever "-C" says.
constexpr const char* kRepositoryVariables[] = {
    "GIT_DIR",           "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR",    "GIT_NAMESPACE",
};

}  // namespace

GitCommand git_command(const std::string& root, bool no_optional_locks) {
  GitCommand cmd;
  cmd.program = "git";
  if (no_optional_locks) cmd.args.push_back("--no-optional-locks");
  // Git takes these options only ahead of the subcommand, which callers append afterwards. Literal
  // pathspecs make a file named "a*.c" match itself and not "ab.c" as well.
  for (const char* a : {"--literal-pathspecs", "-C"}) cmd.args.push_back(a);
  cmd.args.push_back(root);
  for (const char* c : {"core.quotepath=off", "i18n.logOutputEncoding=UTF-8", "color.ui=false", "log.showSignature=false"}) {
    cmd.args.push_back("-c");
    cmd.args.push_back(c);
  }
  for (const char* name : kRepositoryVariables) cmd.env.push_back({name, std::nullopt});
  cmd.env.push_back({"GIT_TERMINAL_PROMPT", "0"});
  // The interface recognises some of git's texts; a translated git would defeat that.
  cmd.env.push_back({"LC_ALL", "C.UTF-8"});
  // gettext looks at LANGUAGE before LC_ALL, so an inherited value could bring translated messages
  // back.
  cmd.env.push_back({"LANGUAGE", std::nullopt});
  cmd.stdin_stream = platform::StdStream::Null;
  cmd.stdout_stream = platform::StdStream::Pipe;
  cmd.stderr_stream = platform::StdStream::Pipe;
  return cmd;
}

Result<GitOutput> exec_git(GitCommand command, ExecOptions options) {
  // A prepared command has a null standard input, so the pipe has to be requested before the
  // spawn. Input that is present but empty still gets a pipe.
  if (options.input) command.stdin_stream = platform::StdStream::Pipe;
  auto child = platform::ChildProcess::spawn(command);
  if (!child) {
    // The process layer says "cannot start {program}: {reason}"; the user reads git's wording.
    std::string reason = child.message();
    const std::string prefix = "cannot start " + command.program + ": ";
    if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
    return make_error("could not run git: " + reason);
  }
  if (options.on_start) options.on_start(*child);
  platform::OutputLimits limits;
  limits.max_out = options.max_stdout;
  auto collected = platform::collect_output(**child, std::move(options.input), limits);
  if (!collected) return make_error("git: " + collected.message());
  GitOutput out;
  // Output stays raw because file contents and NUL-separated names pass through here, and
  // conversion to UTF-8 could alter them; callers convert where they want text.
  out.stdout_bytes = std::move(collected->out);
  out.stderr_text = std::string(trim_blanks(text::to_valid_utf8(collected->err)));
  out.success = collected->status.success();
  out.stdout_over_limit = collected->out_over_limit;
  return out;
}

std::string failure_text(const GitOutput& out, std::string_view subcommand) {
  if (!out.stderr_text.empty()) return out.stderr_text;
  return "git " + std::string(subcommand) + " failed";
}

Result<std::string> run_git(const std::string& root, bool no_optional_locks, const std::vector<std::string>& args,
                            std::optional<std::string> input) {
  GitCommand cmd = git_command(root, no_optional_locks);
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  // Only the input is set, so the output limit keeps its default, the largest size_t, and no
  // over-limit case is handled here.
  auto out = exec_git(std::move(cmd), ExecOptions{std::move(input)});
  if (!out) return out.error();
  if (!out->success) return make_error(failure_text(*out, args.empty() ? std::string_view() : args.front()));
  return std::move(out->stdout_bytes);
}

Result<std::string> run_git_text(const std::string& root, const std::vector<std::string>& args) {
  auto out = run_git(root, true, args);
  if (!out) return out.error();
  return text::to_valid_utf8(*out);
}

std::string git_output_message(const GitOutput& out) {
  std::string so(trim_blanks(text::to_valid_utf8(out.stdout_bytes)));
  std::string se(trim_blanks(out.stderr_text));
  if (so.empty()) return se;
  if (se.empty()) return so;
  return so + "\n" + se;
}

bool has_conflicts(const std::string& root) {
  auto out = run_git(root, true, {"ls-files", "-u"});
  return out && !out->empty();
}

Result<std::vector<std::string>> commit_parents(const std::string& root, const std::string& rev) {
  auto out = run_git_text(root, {"rev-list", "--parents", "-n", "1", rev});
  if (!out) return out.error();
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::string& s = *out;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (i < s.size()) {
    while (i < s.size() && blank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !blank(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  // The line starts with the commit itself: "c p1 p2" becomes {p1, p2}, and a root commit's lone
  // "c" becomes an empty list. The test is needed because erasing from an empty vector is
  // undefined.
  if (!words.empty()) words.erase(words.begin());
  return words;
}

}  // namespace ombrix::git
