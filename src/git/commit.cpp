/*
 * Records a commit through git, then asks git log for the short hash and subject of the new HEAD.
 * The two runs are separate, so an error from the second can arrive after the commit was already
 * made.
 */
#include "git/commit.h"

#include "common/trim.h"
#include "git/runner.h"
#include "text/utf8.h"

namespace ombrix::git {

Result<CommitResult> commit_changes(const std::string& root, const std::string& message, bool amend) {
  GitCommand cmd = git_command(root, false);
  ExecOptions options;
  if (amend && trim_blanks(message).empty()) {
    for (const char* a : {"commit", "--no-edit", "--amend"}) cmd.args.push_back(a);
  } else {
    // "-F -" makes git read the message from standard input, so line breaks or a leading dash in
    // it need no care as an argument.
    for (const char* a : {"commit", "-F", "-"}) cmd.args.push_back(a);
    if (amend) cmd.args.push_back("--amend");
    options.input = message;
  }
  auto out = exec_git(std::move(cmd), std::move(options));
  if (!out) return out.error();
  if (!out->success) {
    if (!out->stderr_text.empty()) return make_error(out->stderr_text);
    // "nothing to commit" goes to standard output.
    std::string said(trim_blanks(text::to_valid_utf8(out->stdout_bytes)));
    if (!said.empty()) return make_error(said);
    return make_error("git commit failed");
  }
  auto log = run_git_text(root, {"log", "-1", "--format=%h%x00%s"});
  if (!log) return log.error();
  std::string_view s = *log;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  CommitResult result;
  // "a1b2c3", NUL, "Fix typo" gives that hash and subject; without a NUL the whole text becomes
  // the hash and the summary stays empty.
  auto nul = s.find('\0');
  if (nul == std::string_view::npos) {
    result.sha = std::string(trim_blanks(s));
  } else {
    result.sha = std::string(s.substr(0, nul));
    result.summary = std::string(s.substr(nul + 1));
  }
  return result;
}

}  // namespace ombrix::git
