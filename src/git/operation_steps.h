// Continuing, skipping and aborting the operation a repository is in (merge, rebase, patch
// series, cherry-pick, revert). Which operation runs is always read from the repository.
// Frozen for the history rewrite, which rolls a halted replay back with `abort_operation`
// and words its failure with `clean_git_error`:
// - `abort_operation` answers the aborted operation's name, "Nothing is in progress." when
//   there is none, or git's message (standard output and error) when the abort fails;
// - `clean_git_error` never answers more than the "error:"/"fatal:" lines, or else the first
//   three lines that are not git's hints around a failed exec step.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::git {

inline constexpr std::string_view kNothingInProgress = "Nothing is in progress.";
// The marker that begins the error of a rebase that stopped again at the program's own
// message step.
inline constexpr std::string_view kMessageFailedMarker = "ombrix-message-failed";
// The commit command that every message step of a history rewrite runs.
inline constexpr std::string_view kMessageCommitCommand = "git commit --amend --no-verify --cleanup=whitespace -q -F";

// `how` "continue" or "skip". Answers the operation's name when git took the step, the name
// and ":conflicts" when the step itself stopped on new conflicts.
Result<std::string> git_continue(const std::string& root, const std::string& how);

// "{operation} --abort" for the operation in progress.
Result<std::string> abort_operation(const std::string& root);

// The telling lines of a git failure: split at LF and CR, terminal control sequences
// (ESC '[' ... final byte) removed, lines trimmed, noise dropped.
std::string clean_git_error(std::string_view text);

// Empty, or one of the lines git writes around a failed exec step.
bool rebase_noise_line(std::string_view line);

// True when the first pending line of the folder's "git-rebase-todo" is a message step.
bool todo_stopped_at_message(const std::filesystem::path& rebase_folder);

}  // namespace ombrix::git
