/*
 * Collects the commits of the current branch that may be edited and writes them as JSON.
 * git_history_range first fixes the tip, then turns the starting commit into one list of revision
 * arguments, which the count, the unpushed list and the log all reuse so that they describe the
 * same commits. parse_history_log marks each commit pushed, and the marks are corrected afterwards
 * from the unpushed list. These are separate git runs, so HEAD has to stay put between them for
 * the parts to agree.
 */
#include "git/history_range.h"

#include "common/trim.h"
#include "git/changed_files.h"
#include "git/merge_preview.h"
#include "git/pieces.h"
#include "git/record_fields.h"
#include "git/refs.h"
#include "git/runner.h"
#include "git/status.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// parse_history_log reads these seven fields by position, so the two change together. The message
// stands last because it is free text.
constexpr std::string_view kHistoryLogFormat = "--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%B";

std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' ||
                        s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}

// Writes null rather than leaving the key out, so the object has the same keys every time.
void append_optional_text(std::string& out, const std::optional<std::string>& s) {
  if (s) append_json_text(out, *s);
  else append_json_raw(out, "null");
}

}  // namespace

Result<std::string> head_commit_sha(const std::string& root) {
  auto out = run_git_text(root, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});
  if (!out) return out.error();
  return std::string(trim_blanks(*out));
}

std::vector<HistoryCommit> parse_history_log(std::string_view output) {
  // The records and fields below are views into this text, so it has to outlive the loop.
  const std::string text = text::to_valid_utf8(output);
  std::vector<HistoryCommit> commits;
  for_each_record(text, [&](std::string_view record) {
    auto fields = record_fields<7>(record);
    if (!fields) return;
    const auto& f = *fields;
    HistoryCommit c;
    c.sha = std::string(trim_blanks(f[0]));
    c.short_id = std::string(f[1]);
    c.parents = split_owned_pieces(f[2], ' ');
    c.author = std::string(f[3]);
    c.email = std::string(f[4]);
    c.time = parse_time_field(f[5]);
    c.message = std::string(trim_trailing(f[6]));
    // Without a newline find gives npos and the whole message is taken. "Fix\r\n\r\nBody" gives
    // the summary "Fix".
    std::string_view first = std::string_view(c.message).substr(0, c.message.find('\n'));
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    c.summary = std::string(first);
    c.pushed = true;
    commits.push_back(std::move(c));
  });
  return commits;
}

Result<HistoryRange> git_history_range(const std::string& root, const std::optional<std::string>& from) {
  if (!run_git(root, true, {"rev-parse", "--verify", "-q", "HEAD"})) return make_error(std::string(kNoCommitsYet));
  HistoryRange range;
  range.branch = current_branch(root);
  auto tip = head_commit_sha(root);
  if (!tip) return tip.error();
  range.tip = *tip;
  range.operation = git_operation_in_progress(root);

  std::vector<std::string> args;
  if (!from) {
    args = {"HEAD", "--not", "--remotes"};
  } else {
    std::string start = *from == "HEAD" ? range.tip : *from;
    if (!is_full_commit_id(start)) return make_error(std::string(kNotACommitId));
    // A start outside the branch is an answer, not an error: the tip, branch and operation are
    // already filled in and the commit list stays empty.
    if (!run_git(root, true, {"merge-base", "--is-ancestor", start, "HEAD"})) {
      range.on_branch = false;
      return range;
    }
    auto parents = commit_parents(root, start);
    if (!parents) return parents.error();
    // The first commit has no parent, so "start^" would not resolve and the whole history of HEAD
    // is taken. On a branch A-B-C-D, starting at B gives B^..HEAD, which is B, C and D, with A as
    // the base.
    if (!parents->empty()) {
      auto base = git_log_summaries(root, {"--no-walk", parents->front()}, 1);
      if (!base) return base.error();
      if (!base->empty()) range.base = base->front();
      args = {start + "^..HEAD"};
    } else {
      args = {"HEAD"};
    }
  }

  // Counted apart from the log, which stops at kHistoryRangeMax: 1500 commits give a total of 1500
  // and a list of 1000.
  std::vector<std::string> count_args{"rev-list", "--count"};
  count_args.insert(count_args.end(), args.begin(), args.end());
  auto count = run_git_text(root, count_args);
  if (!count) return count.error();
  range.total = parse_count(*count);
  if (range.total == 0) return range;

  std::vector<std::string> unpushed_args{"rev-list"};
  unpushed_args.insert(unpushed_args.end(), args.begin(), args.end());
  // Without a start the arguments already end in --not --remotes, so every commit listed comes out
  // unpushed.
  if (from) unpushed_args.insert(unpushed_args.end(), {"--not", "--remotes"});
  auto unpushed = run_git_text(root, unpushed_args);
  if (!unpushed) return unpushed.error();
  const auto not_pushed = collect_line_set(*unpushed);

  std::vector<std::string> log_args{"log", "--topo-order", std::string(kHistoryLogFormat),
                                    "--max-count=" + std::to_string(kHistoryRangeMax)};
  log_args.insert(log_args.end(), args.begin(), args.end());
  auto log = run_git(root, true, log_args);
  if (!log) return log.error();
  range.commits = parse_history_log(*log);
  bool any_pushed = false;
  for (auto& c : range.commits) {
    c.pushed = !not_pushed.contains(c.sha);
    any_pushed = any_pushed || c.pushed;
  }
  if (from && any_pushed) {
    auto pushed = pushed_state(root, args.front());
    if (!pushed) return pushed.error();
    range.pushed_on = pushed->pushed_on;
  }
  return range;
}

// Keys and punctuation are written raw; the texts from git go through append_json_text.
void append_history_range_json(std::string& out, const HistoryRange& r) {
  append_json_raw(out, "{\"branch\":");
  append_optional_text(out, r.branch);
  append_json_raw(out, ",\"tip\":");
  append_json_text(out, r.tip);
  append_json_raw(out, ",\"operation\":");
  append_optional_text(out, r.operation);
  append_json_raw(out, r.on_branch ? ",\"onBranch\":true" : ",\"onBranch\":false");
  append_json_raw(out, ",\"commits\":[");
  for (std::size_t i = 0; i < r.commits.size(); ++i) {
    const auto& c = r.commits[i];
    if (i) out.push_back(',');
    append_json_raw(out, "{\"sha\":");
    append_json_text(out, c.sha);
    append_json_raw(out, ",\"short\":");
    append_json_text(out, c.short_id);
    append_json_raw(out, ",\"summary\":");
    append_json_text(out, c.summary);
    append_json_raw(out, ",\"message\":");
    append_json_text(out, c.message);
    append_json_raw(out, ",\"author\":");
    append_json_text(out, c.author);
    append_json_raw(out, ",\"email\":");
    append_json_text(out, c.email);
    append_json_raw(out, ",\"time\":");
    append_json_int(out, c.time);
    append_json_raw(out, ",\"parents\":");
    append_json_texts(out, c.parents);
    append_json_raw(out, c.pushed ? ",\"pushed\":true}" : ",\"pushed\":false}");
  }
  append_json_raw(out, "],\"total\":");
  append_json_int(out, r.total);
  append_json_raw(out, ",\"base\":");
  if (r.base) append_commit_summary_json(out, *r.base);
  else append_json_raw(out, "null");
  append_json_raw(out, ",\"pushedOn\":");
  append_optional_text(out, r.pushed_on);
  out.push_back('}');
}

}  // namespace ombrix::git
