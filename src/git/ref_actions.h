// The changes made to one branch or tag without switching or pushing: delete a tag, set or
// unset a branch's upstream, delete a branch (the safe way, or forcibly only while it still
// points at the commit the user was shown), and rename a branch (a change of letter case
// only through a free temporary name, put back when the second step fails).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

// The marker a safe delete answers for a branch with commits no other branch has; the
// interface turns it into a question.
inline constexpr const char* kNotMerged = "NOT_MERGED";

// `action`: "tag-delete", "upstream-set", "upstream-unset", "branch-delete",
// "branch-delete-force", "branch-rename" (exactly). `name` and `arg` are trimmed first; an
// absent `arg` is empty. Answers the action's text (an abbreviated id, git's message, or the
// renamed branch's upstream).
Result<std::string> ref_action(const std::string& root, const std::string& action, const std::string& name,
                               const std::optional<std::string>& arg);

// A git run that changes the repository with GIT_EDITOR=true: git's message either way.
Result<std::string> run_git_no_editor(const std::string& root, const std::vector<std::string>& args);

// "{base}-renaming-{k}" for the first k in 0..99 with no such branch; nothing when all exist.
std::optional<std::string> free_temporary_branch_name(const std::string& root, const std::string& base);

// Exactly 40 or 64 hexadecimal digits (either case).
bool is_full_object_id(const std::string& text);

}  // namespace ombrix::git
