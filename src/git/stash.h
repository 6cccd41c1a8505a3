// Stashes: listing them, saving the working tree's changes as a new one, the files one holds,
// and applying, popping or dropping one. A stash is always named by its commit id; the
// position git wants (stash@{n}) is looked up from the current list just before the run, so
// an id that another tool dropped meanwhile is refused instead of acting on whatever stash
// moved into its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "git/changed_files.h"
#include "git/runner.h"

namespace ombrix::git {

struct StashEntry {
  std::string sha;       // full id of the stash commit
  std::string short_id;  // abbreviated as git prints it
  std::string base;      // first parent: the commit checked out when the stash was made
  std::string author;
  std::string email;
  std::int64_t time = 0;   // committer time, Unix seconds; 0 when git's field is not a number
  std::string subject;     // the message given at push time, or git's default subject
  bool untracked = false;  // three or more parents: the stash carries untracked files

  bool operator==(const StashEntry&) const = default;
};

// The output of list_stashes' git run, taken as lossy UTF-8. Records start at 0x1E; a
// record's fields are cut at NUL (empty fields count): id, short id, parents, author name,
// author e-mail, committer time, subject. A record of fewer than 7 fields, or with no
// parent, is skipped. `sha` loses the blanks around it, `subject` the CR and LF characters
// that end it; the other fields are kept as they are.
std::vector<StashEntry> parse_stash_list(std::string_view output);

// Appends the page's form of a list as JSON text: an array in list order of objects with the
// keys "sha", "short", "base", "author", "email", "time", "subject", "untracked" in that order.
void append_stash_list_json(std::string& out, const std::vector<StashEntry>& stashes);

// Every stash of the repository at `root`, newest (stash@{0}) first, or git's error text:
//   stash list -z --format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%ct%x00%s
// read-only (--no-optional-locks). The commit graph marks stash commits from this list too.
Result<std::vector<StashEntry>> list_stashes(const std::string& root);

// The process of the runs that change stashes (push, apply, pop, drop), not yet started:
//   git -C {root} -c core.quotepath=off -c color.ui=false
// with git_command's environment, streams and process settings, and GIT_LITERAL_PATHSPECS
// removed as well: git's stash machinery hands pathspecs of its own to the git commands it
// runs inside, and literal pathspecs, inherited or set by the runner, break them.
GitCommand git_stash_command(const std::string& root);

// The repository-relative paths held by the untracked-files part of stash `sha` (its third
// parent). Empty when it has none, and on any git failure.
std::vector<std::string> stash_untracked_files(const std::string& root, const std::string& sha);

// The NUL-separated pieces of a read-only git run's output (lossy UTF-8, empty pieces left
// out); empty on any git failure. For side lists that only feed a check.
std::vector<std::string> run_git_list(const std::string& root, const std::vector<std::string>& args);

// Saves the uncommitted changes (with the untracked files when `untracked`) as a new stash
// and answers its id. A message that is blank after trimming leaves git's default subject.
// Refused before git runs in a repository without commits.
Result<std::string> stash_push(const std::string& root, const std::string& message, bool untracked);

// The files of stash `sha` (40 or 64 hex characters, else "not a commit id"): the changes
// against its base, renames detected, then every path of its untracked part with status "?".
Result<std::vector<ChangedFile>> stash_files(const std::string& root, const std::string& sha);

enum class StashOp { Apply, Pop, Drop };

// The action word exactly as the page sends it: "apply", "pop" or "drop"; anything else,
// whatever its case, is "unknown stash action {op}".
Result<StashOp> parse_stash_op(std::string_view op);

enum class StashOpOutcome {
  Done,       // "ok"
  Conflicts,  // applied with merge conflicts; a popped stash stays in the list
};

// Runs `op` on the stash whose id is exactly `sha`. Before an apply or pop of a stash with
// untracked files, refuses with git's own wording when one of those files exists already or
// when a file it changes has unstaged changes, so that nothing is half restored. A failed
// apply or pop that leaves unmerged paths where there were none before is Conflicts; any
// other failure answers git's text.
Result<StashOpOutcome> stash_op(const std::string& root, const std::string& sha, StashOp op);

}  // namespace ombrix::git
