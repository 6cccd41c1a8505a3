/*
 * Gathers the numbers and commits that describe a merge or rebase before it starts, using git
 * queries and small parsers for their output. git_merge_preview resolves the target once and uses
 * its commit id in the later queries, so they all speak of the same commit. When HEAD has commits
 * the target lacks, it hands that range to pushed_state, which finds those already on a remote.
 * The first failing query ends the preview with its error, except the upstream lookup, which is
 * optional.
 */
#include "git/merge_preview.h"

#include <charconv>
#include <tuple>

#include "common/trim.h"
#include "git/refs.h"
#include "git/runner.h"
#include "git/wire_json.h"

namespace ombrix::git {
namespace {

// Each line of `text`, the "\r" before its "\n" dropped.
template <class F>
void for_each_line(std::string_view text, F f) {
  // A final "\n" adds no empty last line, but blank lines in between are passed on: "a\r\n\nb\n"
  // gives "a", "" and "b".
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

// The whole word must be a number that fits 32 bits: "12x", "-3" and "4294967296" all give 0.
std::uint32_t leading_count(std::string_view word) {
  std::uint32_t v = 0;
  auto r = std::from_chars(word.data(), word.data() + word.size(), v);
  if (r.ec != std::errc() || r.ptr != word.data() + word.size()) return 0;
  return v;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> parse_left_right_counts(std::string_view text) {
  std::uint32_t n[2] = {0, 0};
  int at = 0;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // "3\t5\n" gives {3, 5}. An unreadable word still takes its place, so "x 5" gives {0, 5} and the
  // right count never slides to the left. Trailing blanks form no word and take none.
  while (i < text.size() && at < 2) {
    while (i < text.size() && blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) n[at++] = leading_count(text.substr(start, i - start));
  }
  return {n[0], n[1]};
}

std::unordered_set<std::string> collect_line_set(std::string_view text) {
  std::unordered_set<std::string> set;
  // Blank lines put an empty string into the set, which matches no commit id.
  for_each_line(text, [&](std::string_view line) { set.emplace(trim_blanks(line)); });
  return set;
}

std::vector<std::string> containing_remote_branches(std::string_view output) {
  constexpr std::string_view kPrefix = "refs/remotes/", kHead = "/HEAD";
  std::vector<std::string> names;
  for_each_line(output, [&](std::string_view line) {
    line = trim_blanks(line);
    if (line.substr(0, kPrefix.size()) != kPrefix) return;
    // A remote's HEAD is normally an alias of one of its branches, so keeping it could report
    // "origin/HEAD" in place of the real branch.
    if (line.size() >= kHead.size() && line.substr(line.size() - kHead.size()) == kHead) return;
    line.remove_prefix(kPrefix.size());
    if (!line.empty()) names.emplace_back(line);
  });
  return names;
}

Result<PushedState> pushed_state(const std::string& root, const std::string& range) {
  // The range becomes a git argument of its own, where a leading "-" would make it an option.
  if (!range.empty() && range.front() == '-') return make_error("not a commit range");
  auto total = git_count(root, {range});
  if (!total) return total.error();
  // "--not --remotes" leaves out everything reachable from a remote-tracking branch. Of 5 commits
  // in the range with 2 counted here, 3 are pushed.
  auto unpushed = git_count(root, {range, "--not", "--remotes"});
  if (!unpushed) return unpushed.error();
  PushedState state;
  // The counts come from two runs, and refs may move between them; the comparison keeps the
  // unsigned subtraction from wrapping around.
  state.pushed = *total > *unpushed ? *total - *unpushed : 0;
  if (state.pushed == 0) return state;

  auto ids = run_git_text(root, {"rev-list", range, "--not", "--remotes"});
  if (!ids) return ids.error();
  const auto unpushed_ids = collect_line_set(*ids);
  // Unpushed commits are often the newest, so the listing has to reach far past kPushedKept to
  // find enough pushed ones behind them.
  auto listed = git_log_summaries(root, {range}, kPushedListLimit);
  if (!listed) return listed.error();
  for (auto& c : *listed) {
    if (unpushed_ids.count(c.sha)) continue;
    state.commits.push_back(std::move(c));
    if (state.commits.size() == kPushedKept) break;
  }
  // Possible even with pushed above 0, when no pushed commit is within the listed part. The count
  // is then returned without commits or a branch.
  if (state.commits.empty()) return state;

  std::optional<std::string> upstream;
  // A failure only means there is no upstream to prefer. The abbreviated form, such as
  // "origin/main", is the one containing_remote_branches returns, so the two compare directly.
  if (auto u = run_git_text(root, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"})) {
    std::string name = trim_owned(std::move(*u));
    if (!name.empty()) upstream = std::move(name);
  }
  auto containing = run_git_text(
      root, {"for-each-ref", "--format=%(refname)", "--contains", state.commits.front().sha, "refs/remotes"});
  if (!containing) return containing.error();
  auto names = containing_remote_branches(*containing);
  for (const auto& n : names)
    if (upstream && n == *upstream) state.pushed_on = n;
  // for-each-ref sorts by ref name unless told otherwise, so the front is the first by name.
  if (!state.pushed_on && !names.empty()) state.pushed_on = names.front();
  return state;
}

Result<MergePreview> git_merge_preview(const std::string& root, std::string_view target) {
  // Asked before the target is looked at, so an empty repository gets its own message and not one
  // about a bad target.
  if (!run_git(root, true, {"rev-parse", "--verify", "-q", "HEAD"})) return make_error(std::string(kNoCommitsYet));
  auto t = qualify_merge_target(root, target);
  if (!t) return t.error();
  MergePreview p;
  p.target = std::move(*t);
  // Three dots select the commits found on just one side. With 2 only on HEAD and 4 only on the
  // target, git prints "2\t4", so ahead is 2 and behind is 4.
  auto counts = run_git_text(root, {"rev-list", "--left-right", "--count", "HEAD..." + p.target.sha});
  if (!counts) return counts.error();
  std::tie(p.ahead, p.behind) = parse_left_right_counts(*counts);
  // With nothing ahead the range is empty; merges and state keep their zero defaults and the runs
  // are saved.
  if (p.ahead != 0) {
    const std::string range = p.target.sha + "..HEAD";
    auto merges = git_count(root, {"--merges", range});
    if (!merges) return merges.error();
    p.merges = *merges;
    auto state = pushed_state(root, range);
    if (!state) return state.error();
    p.state = std::move(*state);
  }
  // --no-walk lists the target commit itself without going on to its parents.
  auto commit = git_log_summaries(root, {"--no-walk", p.target.sha}, 1);
  if (!commit) return commit.error();
  if (commit->empty()) return make_error(std::string(kNotACommit));
  p.commit = std::move(commit->front());
  return p;
}

void append_merge_preview_json(std::string& out, const MergePreview& p) {
  out += "{\"target\":";
  append_json_text(out, p.target.ref);
  out += ",\"kind\":";
  append_json_text(out, merge_target_kind_name(p.target.kind));
  out += ",\"sha\":";
  append_json_text(out, p.commit.sha);
  out += ",\"short\":";
  append_json_text(out, p.commit.short_id);
  out += ",\"summary\":";
  append_json_text(out, p.commit.summary);
  out += ",\"ahead\":";
  append_json_int(out, p.ahead);
  out += ",\"behind\":";
  append_json_int(out, p.behind);
  out += ",\"merges\":";
  append_json_int(out, p.merges);
  out += ",\"pushed\":";
  append_json_int(out, p.state.pushed);
  out += ",\"pushedOn\":";
  if (p.state.pushed_on)
    append_json_text(out, *p.state.pushed_on);
  else
    out += "null";
  out += ",\"pushedCommits\":";
  append_commit_summaries_json(out, p.state.commits);
  out += '}';
}

}  // namespace ombrix::git
