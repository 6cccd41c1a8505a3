/*
 * Builds git log argument lists, runs them and turns the output into commit rows for a graph page
 * or a search. A page is one log run with stash rows woven in afterwards; a search joins several
 * runs over message, author, ref names and commit id, then sorts the rows, drops repeats and cuts
 * them to the limit. Both take their starting points from graph_revisions and bound their size
 * with capped. Nothing is kept between calls, so pages read while the repository changes may
 * overlap or leave a gap.
 */
#include "git/graph.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "common/trim.h"
#include "git/changed_files.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

constexpr std::string_view kStashRef = "refs/stash";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched; "É" and "é" therefore stay different.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The head of every log run of the graph and the search: its output is parse_graph_log's.
std::vector<std::string> graph_log_head() {
  return {"log", "-z", "--decorate=full", std::string(kGraphLogFormat)};
}

Result<std::vector<GraphCommit>> run_graph_log(const std::string& root, const std::vector<std::string>& args) {
  auto out = run_git(root, true, args);
  if (!out) return out.error();
  return parse_graph_log(*out);
}

// A zero would make git answer no rows at all, so it becomes 1. With a cap of 5000, 200 stays 200
// and 9000 becomes 5000.
std::uint32_t capped(std::uint32_t limit, std::uint32_t cap) { return limit == 0 ? 1 : std::min(limit, cap); }

void append_rows(std::vector<GraphCommit>& into, std::vector<GraphCommit>&& rows) {
  into.insert(into.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

}  // namespace

Result<bool> head_resolves(const std::string& root) {
  GitCommand probe = git_command(root, true);
  for (const char* a : {"rev-parse", "--verify", "-q", "HEAD"}) probe.args.emplace_back(a);
  // exec_git keeps two outcomes apart here: an error when git could not be run, and a result with
  // success unset when git ran and said no.
  auto out = exec_git(std::move(probe));
  if (!out) return out.error();
  if (out->success) return true;
  // git ran and HEAD names nothing: an empty history only inside a repository.
  auto git_dir = run_git(root, true, {"rev-parse", "--git-dir"});
  if (!git_dir) return git_dir.error();
  return false;
}

std::vector<std::string> graph_revisions(const std::string& root, bool all) {
  // The explicit HEAD makes the log fail when HEAD names no commit, which git_graph relies on to
  // notice an empty history.
  if (all) return {"--exclude=refs/stash", "--all", "HEAD"};
  if (run_git(root, true, {"rev-parse", "--verify", "--quiet", "@{upstream}"})) return {"HEAD", "@{upstream}"};
  return {"HEAD"};
}

GraphOrder parse_graph_order(const std::optional<std::string>& order) {
  return order && *order == "date" ? GraphOrder::AuthorDate : GraphOrder::Topo;
}

// git's own stash commit has further parents that hold the index and, if saved, the untracked
// files. Naming only the base keeps those helper commits out of the graph.
GraphCommit stash_row(const StashEntry& stash) {
  GraphCommit row;
  row.sha = stash.sha;
  row.short_id = stash.short_id;
  row.parents = {stash.base};
  row.author = stash.author;
  row.email = stash.email;
  row.time = stash.time;
  row.refs = {std::string(kStashRef)};
  row.summary = stash.subject;
  row.stash = true;
  return row;
}

// Rows C, B, A with two stashes s0 and s1 made on B become C, s0, s1, B, A. The added rows come on
// top of the page's limit, and a stash appears only on the page that holds its base.
std::vector<GraphCommit> with_stash_rows(std::vector<GraphCommit> rows, const std::vector<StashEntry>& stashes) {
  if (stashes.empty()) return rows;
  std::vector<GraphCommit> out;
  out.reserve(rows.size() + stashes.size());
  // A page has at most kGraphPageCap rows and a repository few stashes: a scan per row.
  for (auto& row : rows) {
    for (const auto& s : stashes) {
      if (s.base == row.sha) out.push_back(stash_row(s));
    }
    out.push_back(std::move(row));
  }
  return out;
}

Result<std::vector<GraphCommit>> git_graph(const std::string& root, const GraphPage& page) {
  std::vector<std::string> args{"log", "-z", page.order == GraphOrder::AuthorDate ? "--author-date-order" : "--topo-order",
                                "--decorate=full", std::string(kGraphLogFormat)};
  args.push_back("--skip=" + std::to_string(page.skip));
  args.push_back("--max-count=" + std::to_string(capped(page.limit, kGraphPageCap)));
  for (auto& r : graph_revisions(root, page.all)) args.push_back(std::move(r));

  std::vector<StashEntry> stashes;
  if (page.all) {
    if (auto listed = list_stashes(root)) stashes = std::move(*listed);
    // A base is a full hash from git's own list; anything else never reaches git as a revision.
    std::erase_if(stashes, [](const StashEntry& s) { return !is_full_commit_id(s.base); });
    for (const auto& s : stashes) args.push_back(s.base);
  }

  // "HEAD" is one of the revisions, so the log itself fails when HEAD names no commit: only
  // then is it asked whether that is an empty history (one process less for every page).
  auto rows = run_graph_log(root, args);
  if (!rows) {
    auto head = head_resolves(root);
    if (!head) return head.error();
    if (!*head) return std::vector<GraphCommit>{};
    return rows.error();
  }
  return with_stash_rows(std::move(*rows), stashes);
}

std::optional<std::string> git_head_sha(const std::string& root) {
  auto out = run_git_text(root, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});
  if (!out) return std::nullopt;
  std::string_view sha = trim_blanks(*out);
  if (!is_full_commit_id(sha)) return std::nullopt;
  return std::string(sha);
}

bool git_graph_indexed(const std::string& root) {
  namespace fs = std::filesystem;
  auto out = run_git_text(root, {"rev-parse", "--git-common-dir"});
  if (!out) return false;
  std::string_view dir = trim_blanks(*out);
  if (dir.empty()) return false;
  fs::path common(dir);
  // git may answer a path relative to the folder it ran in: with root /work/app, ".git" becomes
  // /work/app/.git.
  if (common.is_relative()) common = fs::path(root) / common;
  std::error_code ec;
  const fs::path info = common / "objects" / "info";
  // The error_code form does not throw, so a missing or unreadable folder reads as not indexed.
  // Only the file's presence is tested, not whether it covers the newest commits.
  if (fs::is_regular_file(info / "commit-graph", ec)) return true;
  return fs::is_regular_file(info / "commit-graphs" / "commit-graph-chain", ec);
}

Status git_graph_index(const std::string& root) {
  auto out = run_git(root, false, {"commit-graph", "write", "--reachable"});
  if (!out) return out.error();
  return {};
}

// The query "main" finds refs/heads/main, but "heads" does not, because the prefix is cut off
// before comparing. An empty query matches every name that is not skipped; git_graph_search
// returns before it gets here with one.
std::vector<std::string> matching_ref_names(std::string_view output, std::string_view query, std::size_t cap) {
  constexpr std::string_view kPrefixes[] = {"refs/heads/", "refs/remotes/", "refs/tags/"};
  const std::string q = lower_ascii(query);
  std::vector<std::string> names;
  while (!output.empty() && names.size() < cap) {
    std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_blanks(line);
    if (line.size() <= 4 || line.ends_with("/HEAD")) continue;
    std::string_view short_name;
    bool known = false;
    for (auto prefix : kPrefixes) {
      if (starts_with(line, prefix)) {
        short_name = line.substr(prefix.size());
        known = true;
        break;
      }
    }
    if (!known) continue;
    if (lower_ascii(short_name).find(q) != std::string::npos) names.emplace_back(line);
  }
  return names;
}

Result<std::vector<GraphCommit>> git_graph_search(const std::string& root, bool all, std::string_view query,
                                                  std::uint32_t limit) {
  const std::string q(trim_blanks(query));
  if (q.empty()) return std::vector<GraphCommit>{};
  auto head = head_resolves(root);
  if (!head) return head.error();
  if (!*head) return std::vector<GraphCommit>{};

  const std::uint32_t n = capped(limit, kGraphSearchCap);
  const std::string max_count = "--max-count=" + std::to_string(n);
  const std::vector<std::string> revisions = graph_revisions(root, all);
  auto log_run = [&](std::vector<std::string> middle, bool with_revisions) {
    std::vector<std::string> args = graph_log_head();
    for (auto& a : middle) args.push_back(std::move(a));
    if (with_revisions) args.insert(args.end(), revisions.begin(), revisions.end());
    return run_graph_log(root, args);
  };

  std::vector<GraphCommit> found;
  // The query is one argument glued to its option, so it never reads as an option itself.
  auto by_message = log_run({max_count, "-i", "--fixed-strings", "--grep=" + q}, true);
  if (!by_message) return by_message.error();
  append_rows(found, std::move(*by_message));
  // A run of its own, since git given both --grep and --author in one run lists only the commits
  // that match both.
  auto by_author = log_run({max_count, "-i", "--fixed-strings", "--author=" + q}, true);
  if (!by_author) return by_author.error();
  append_rows(found, std::move(*by_author));

  auto refs = run_git_text(root, {"for-each-ref", "--format=%(refname)", "refs/heads", "refs/remotes", "refs/tags"});
  if (!refs) return refs.error();
  const std::vector<std::string> names = matching_ref_names(*refs, q, kGraphSearchRefCap);
  if (!names.empty()) {
    // --decorate-refs narrows the decorations to the names found, and --simplify-by-decoration
    // lets the walk pass over commits that carry none of them. Refs whose commits lie outside the
    // walk are not found.
    std::vector<std::string> middle{max_count, "--simplify-by-decoration"};
    for (const auto& name : names) middle.push_back("--decorate-refs=" + name);
    auto decorated = log_run(std::move(middle), true);
    if (!decorated) return decorated.error();
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    std::vector<std::string> hashes;
    for (const auto& row : *decorated) {
      if (hashes.size() >= kGraphSearchRefCap) break;
      // The row must hold one of the exact names; being listed by the simplified walk is not
      // enough.
      bool holds = std::any_of(row.refs.begin(), row.refs.end(), [&](const std::string& r) { return wanted.count(r); });
      if (holds) hashes.push_back(row.sha);
    }
    if (!hashes.empty()) {
      // Again without the narrowed decorations, so each row carries all its ref names.
      std::vector<std::string> middle2{"--no-walk"};
      middle2.insert(middle2.end(), hashes.begin(), hashes.end());
      auto full = log_run(std::move(middle2), false);
      if (!full) return full.error();
      append_rows(found, std::move(*full));
    }
  }

  if (q.size() >= 4 && q.size() <= 64 && std::all_of(q.begin(), q.end(), is_hex_digit)) {
    // An unknown or ambiguous abbreviation finds nothing; the id is found outside the walk too.
    if (auto sha = run_git_text(root, {"rev-parse", "--verify", "--quiet", q + "^{commit}"})) {
      std::string full_sha(trim_blanks(*sha));
      if (is_full_commit_id(full_sha)) {
        // Unlike the runs above, a failure here is dropped and the rows found so far still stand.
        if (auto one = log_run({"-1", full_sha}, false)) append_rows(found, std::move(*one));
      }
    }
  }

  // Sorting comes before cutting: with a limit of 50 the runs can gather up to 151 rows (50 by
  // message, 50 by author, 50 by ref, one by id), and the 50 newest must win over whichever run
  // came first.
  std::stable_sort(found.begin(), found.end(), [](const GraphCommit& a, const GraphCommit& b) { return a.time > b.time; });
  std::unordered_set<std::string> seen;
  std::vector<GraphCommit> answer;
  for (auto& row : found) {
    if (answer.size() >= n) break;
    // A commit found by several runs has the same time in each copy, so the stable sort leaves its
    // first finding in front and that one is kept.
    if (seen.insert(row.sha).second) answer.push_back(std::move(row));
  }
  return answer;
}

}  // namespace ombrix::git
