// The two commit records that the branch, comparison, graph and history answers share, the
// readers that build them from git's log output, and the small read-only query runners on
// top of the runner family. Later git features (merge previews, the commit graph, history
// search and editing) build on these under the contracts below: keep the records' fields,
// their JSON key order and the runners' argument lists stable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::git {

// A commit as an entry of a preview or history list.
struct CommitSummary {
  std::string sha;      // %H
  std::string short_id; // %h
  std::string summary;  // %s; "" when the line had no third field

  bool operator==(const CommitSummary&) const = default;
};

// One commit row of the graph, of history search results and of a comparison's sides.
struct GraphCommit {
  std::string sha;                   // %H, as git wrote it
  std::string short_id;              // %h
  std::vector<std::string> parents;  // %P split at single spaces, empty pieces dropped; empty for a root commit
  std::string author;                // %an
  std::string email;                 // %ae
  std::int64_t time = 0;             // %at, Unix seconds; 0 when the field is not a decimal number
  std::vector<std::string> refs;     // full ref names from %D in git's order; "HEAD" an entry of its own
  std::string summary;               // %s without the CR and LF characters that trail it
  bool stash = false;                // never set by the reader; the graph marks its stash rows

  bool operator==(const GraphCommit&) const = default;
};

// The log format that parse_graph_log reads; runs pass it with "-z" and "--decorate=full".
inline constexpr std::string_view kGraphLogFormat = "--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%D%x00%s";

// Reads the output of `log --format=%H%x00%h%x00%s`, taken as lossy UTF-8. Lines end at "\n"
// (a "\r" before it dropped; nothing after the last "\n" counts). A line is cut at its first
// two NULs: sha, short, and everything after the second NUL (further NULs kept) as summary.
// A line without a NUL gives no entry; nothing is trimmed; git's order is kept.
std::vector<CommitSummary> parse_commit_summaries(std::string_view output);

// Reads the output of `log -z --decorate=full` with kGraphLogFormat, taken as lossy UTF-8.
// Records are cut at 0x1E (the text before the first is a record too) and their fields at
// NUL; a record of fewer than 8 fields is skipped, fields past the eighth ignored. %D is cut
// at ", ", each piece trimmed and empty ones skipped: "HEAD -> X" gives "HEAD" then "X",
// "tag: X" gives "X", any other piece stands as it is. Never fails.
std::vector<GraphCommit> parse_graph_log(std::string_view output);

// The page's form, as JSON text: an object with exactly the keys "sha", "short", "summary"
// in that order, all strings.
void append_commit_summary_json(std::string& out, const CommitSummary& c);
void append_commit_summaries_json(std::string& out, const std::vector<CommitSummary>& list);
// An object with exactly the keys "sha", "short", "parents", "author", "email", "time",
// "refs", "summary", "stash" in that order; "time" an integer, "stash" a boolean.
void append_graph_commit_json(std::string& out, const GraphCommit& c);
void append_graph_commits_json(std::string& out, const std::vector<GraphCommit>& list);

// git --no-optional-locks ... log --format=%H%x00%h%x00%s --max-count={max} {extra...}
// The extra arguments follow unchanged (revisions, ranges, options): callers must keep
// outside text that could read as an option out of them.
Result<std::vector<CommitSummary>> git_log_summaries(const std::string& root, const std::vector<std::string>& extra,
                                                     std::uint32_t max_count);

// An unsigned 32-bit decimal, blanks around it ignored, an optional leading "+"; anything
// else (empty, other characters, past the range) reads as 0.
std::uint32_t parse_count(std::string_view text);

// git --no-optional-locks ... rev-list --count {extra...}, read by parse_count. A failing run
// is an error, never 0.
Result<std::uint32_t> git_count(const std::string& root, const std::vector<std::string>& extra);

// A read-only run: git_command with "--no-optional-locks", GIT_OPTIONAL_LOCKS=0 and, when
// `index` is given, GIT_INDEX_FILE naming that private index file; no standard input.
// Answers the raw standard output, or run_git's failure texts ("git {args[0]} failed" when
// git wrote no error).
Result<std::string> run_git_with_index(const std::string& root, const std::vector<std::string>& args,
                                       const std::optional<std::string>& index = std::nullopt);

// run_git_with_index with: diff {extra...} -M --no-ext-diff --no-textconv {left} [{right}] --
// Without `right` git compares `left` with the working tree. Both revisions must already be
// full hashes or names checked not to read as options.
Result<std::string> run_git_diff(const std::string& root, const std::string& left, const std::optional<std::string>& right,
                                 const std::optional<std::string>& index, const std::vector<std::string>& extra);

inline constexpr std::string_view kNotACommit = "not a commit";

// One commit as a graph row: log -z --no-walk --decorate=full {kGraphLogFormat} {revision},
// read-only, no private index. "not a commit" when git succeeds but lists none. The caller
// passes a resolved full hash (or a name checked not to read as an option).
Result<GraphCommit> lookup_commit(const std::string& root, const std::string& revision);

}  // namespace ombrix::git
