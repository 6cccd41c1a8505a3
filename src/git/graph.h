// The commit graph's pages, the whole-history search and git's commit-graph file. Every call
// reads the repository anew and keeps nothing; every run but the index write is read-only
// (--no-optional-locks), so a page can be read while the user works in the repository.
//
// Contract for the graph tab and later git features: the rows are GraphCommit records in
// git's walk order (children before parents), a stash as a row of its own directly above the
// commit it was made on; `graph_revisions` decides which history the pages and the search
// walk. Keep the argument lists and texts stable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "git/commit_log.h"
#include "git/stash.h"

namespace ombrix::git {

// The most rows one page may hold, and the most rows one search answers.
inline constexpr std::uint32_t kGraphPageCap = 5000;
inline constexpr std::uint32_t kGraphSearchCap = 1000;
// The most ref names, and the most commits found through them, one search takes.
inline constexpr std::size_t kGraphSearchRefCap = 200;

// Whether HEAD names a commit. False only when git ran inside a repository whose HEAD does
// not resolve (no commit yet, an unborn branch); git that cannot start and a folder that is no
// repository are errors with the runner's text, never an empty history.
Result<bool> head_resolves(const std::string& root);

// The revision arguments of the walk. `all`: "--exclude=refs/stash", "--all", "HEAD" (the
// exclusion acts on the "--all" after it). Otherwise "HEAD", and "@{upstream}" when the
// current branch has one.
std::vector<std::string> graph_revisions(const std::string& root, bool all);

enum class GraphOrder { Topo, AuthorDate };

// "date" exactly is the author-date order; any other text, and none, the topological one.
GraphOrder parse_graph_order(const std::optional<std::string>& order);

struct GraphPage {
  bool all = false;
  std::uint32_t skip = 0;   // commits git passes over; stash rows do not count
  std::uint32_t limit = 0;  // 0 reads as 1, anything above kGraphPageCap as the cap
  GraphOrder order = GraphOrder::Topo;
};

// A stash as a graph row: its base the single parent, its committer time, "refs/stash" its
// one ref, its subject as summary, `stash` set.
GraphCommit stash_row(const StashEntry& stash);

// The rows with every stash inserted directly above the row of its base, stashes of one base
// in list order (newest first). A stash whose base is not among the rows is left out.
std::vector<GraphCommit> with_stash_rows(std::vector<GraphCommit> rows, const std::vector<StashEntry>& stashes);

// One page of the graph:
//   log -z --topo-order|--author-date-order --decorate=full {kGraphLogFormat} --skip={skip}
//       --max-count={page} {graph_revisions} [the base of every stash, with `all`]
// The stash bases are revisions of their own, so a stash whose base no branch reaches any
// more is still shown with that history. An empty list when HEAD does not resolve; when the
// stash list cannot be read the page has no stash rows.
Result<std::vector<GraphCommit>> git_graph(const std::string& root, const GraphPage& page);

// The full hash HEAD names (40 or 64 hexadecimal digits), or none.
std::optional<std::string> git_head_sha(const std::string& root);

// Whether git's commit-graph file (or a chain of them) exists in the repository's common git
// folder, which a linked worktree shares with its main repository. False when git cannot say.
bool git_graph_indexed(const std::string& root);

// commit-graph write --reachable (not read-only: git may take its locks while it writes).
Status git_graph_index(const std::string& root);

// The ref names of `for-each-ref --format=%(refname)` output whose short name (after
// "refs/heads/", "refs/remotes/" or "refs/tags/") contains `query`, both compared lower-cased
// (ASCII). Lines end at "\n", a "\r" before it dropped, and are trimmed; lines of 4 characters
// or fewer, lines ending "/HEAD" and other namespaces are skipped. At most `cap` names, in
// the order listed.
std::vector<std::string> matching_ref_names(std::string_view output, std::string_view query, std::size_t cap);

// The commits whose message, author or ref names hold `query` (plain text, case ignored),
// and the commit that a query of 4 to 64 hexadecimal digits abbreviates, newest author time
// first (ties in the order found), each once, at most `limit` (0 reads as 1, above
// kGraphSearchCap as the cap). The walk is the graph's; the commit named by its id is found
// wherever it is. A blank query and a history without commits answer an empty list.
Result<std::vector<GraphCommit>> git_graph_search(const std::string& root, bool all, std::string_view query,
                                                  std::uint32_t limit);

}  // namespace ombrix::git
