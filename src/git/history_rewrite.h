// Rewriting the current branch: undo the tip commit (its changes stay staged), reword the
// tip, or replay the commits above a base in a chosen order with folds, drops and new
// messages through one interactive rebase whose instruction list is written here. Refuses
// unless the branch is exactly what the caller showed ("ombrix-moved: ..."); a replay that
// stops for another reason than a conflict is rolled back ("ombrix-halted: ..."); a conflict
// leaves the rebase stopped for the user. Every run that moves the branch keeps the old tip
// in the branch's reflog, whatever the repository's configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

struct HistoryStep {
  std::string sha;
  std::string action;  // "pick", "fixup", "drop"
  std::optional<std::string> message;
};

struct HistoryRewrite {
  std::string action;  // "undo", "reword", "plan"
  std::string expected_tip;
  std::optional<std::string> base;  // plan: the commit below the oldest step; none: from the first commit
  std::vector<HistoryStep> steps;   // oldest first
  std::optional<std::string> message;
};

inline constexpr std::string_view kMovedMarker = "ombrix-moved";
inline constexpr std::string_view kHaltedMarker = "ombrix-halted";

Result<std::string> git_history_rewrite(const std::string& root, const HistoryRewrite& request);

// Whether this git runs a hook by name ("git hook run").
bool hook_run_supported(const std::string& root);

// The rebase instruction list of a plan, one line each, ending in a line feed.
Result<std::string> build_history_todo(const std::vector<HistoryStep>& steps, bool hook);

// An exec line that amends the commit just replayed with `message`.
std::string message_exec_line(bool hook, std::string_view message);

// POSIX shell single quotes.
std::string shell_quote(std::string_view text);

}  // namespace ombrix::git
