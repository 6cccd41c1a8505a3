/*
 * Builds git queries about commits, parses their output into records and writes those records as
 * JSON. git_log_summaries and lookup_commit pair a format string with the parser that reads it, so
 * format and parser must change together. run_git_with_index is the common path of run_git_diff
 * and lookup_commit, and lets a caller swap in a private index for a single run. The log parsers
 * copy what they keep and skip malformed entries instead of failing.
 */
#include "git/commit_log.h"

#include <utility>

#include "common/trim.h"
#include "git/pieces.h"
#include "git/record_fields.h"
#include "git/runner.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// With full decoration, "HEAD -> refs/heads/main, tag: refs/tags/v1" appends "HEAD",
// "refs/heads/main" and "refs/tags/v1". A detached "HEAD" has no arrow and passes through the last
// branch unchanged.
void append_graph_refs(std::vector<std::string>& refs, std::string_view decorations) {
  constexpr std::string_view kHead = "HEAD -> ", kTag = "tag: ";
  for_each_piece(decorations, ", ", [&](std::string_view piece) {
    piece = trim_blanks(piece);
    if (piece.empty()) return;
    if (piece.size() >= kHead.size() && piece.substr(0, kHead.size()) == kHead) {
      refs.emplace_back("HEAD");
      refs.emplace_back(piece.substr(kHead.size()));
    } else if (piece.size() >= kTag.size() && piece.substr(0, kTag.size()) == kTag) {
      refs.emplace_back(piece.substr(kTag.size()));
    } else {
      refs.emplace_back(piece);
    }
  });
}

}  // namespace

std::vector<CommitSummary> parse_commit_summaries(std::string_view output) {
  const std::string text = text::to_valid_utf8(output);
  std::vector<CommitSummary> list;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    // Text after the last line feed is a line when it is not empty.
    if (end == std::string_view::npos) end = rest.size();
    std::string_view line = rest.substr(0, end);
    // The line is taken off before the checks below, so the continue for a line without a NUL
    // still moves forward. The + 1 skips the line feed and is left out at the end of the text,
    // where remove_prefix past the size would be undefined.
    rest.remove_prefix(end == rest.size() ? end : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find('\0');
    if (first == std::string_view::npos) continue;
    CommitSummary c;
    c.sha = std::string(line.substr(0, first));
    const std::size_t second = line.find('\0', first + 1);
    if (second == std::string_view::npos) {
      c.short_id = std::string(line.substr(first + 1));
    } else {
      // For "abc", NUL, "a", NUL, "fix", first is 3 and second is 5: short_id takes 5 - 3 - 1 = 1
      // character from position 4, and the summary starts at 6.
      c.short_id = std::string(line.substr(first + 1, second - first - 1));
      c.summary = std::string(line.substr(second + 1));
    }
    list.push_back(std::move(c));
  }
  return list;
}

std::vector<GraphCommit> parse_graph_log(std::string_view output) {
  const std::string text = text::to_valid_utf8(output);
  std::vector<GraphCommit> rows;
  for_each_record(text, [&](std::string_view record) {
    auto fields = record_fields<8>(record);
    // This return leaves the lambda for one record; later ones are still read. It also drops the
    // empty text before the first 0x1E.
    if (!fields) return;
    const auto& f = *fields;
    GraphCommit c;
    c.sha = std::string(f[0]);
    c.short_id = std::string(f[1]);
    c.parents = split_owned_pieces(f[2], ' ');
    c.author = std::string(f[3]);
    c.email = std::string(f[4]);
    c.time = parse_time_field(f[5]);
    append_graph_refs(c.refs, f[6]);
    // The NUL that "-z" writes after each commit ends the summary.
    c.summary = std::string(without_trailing_line_ends(before_nul(f[7])));
    rows.push_back(std::move(c));
  });
  return rows;
}

void append_commit_summary_json(std::string& out, const CommitSummary& c) {
  append_json_raw(out, "{\"sha\":");
  append_json_text(out, c.sha);
  append_json_raw(out, ",\"short\":");
  append_json_text(out, c.short_id);
  append_json_raw(out, ",\"summary\":");
  append_json_text(out, c.summary);
  out.push_back('}');
}

void append_commit_summaries_json(std::string& out, const std::vector<CommitSummary>& list) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    append_commit_summary_json(out, list[i]);
  }
  out.push_back(']');
}

void append_graph_commit_json(std::string& out, const GraphCommit& c) {
  append_json_raw(out, "{\"sha\":");
  append_json_text(out, c.sha);
  append_json_raw(out, ",\"short\":");
  append_json_text(out, c.short_id);
  append_json_raw(out, ",\"parents\":");
  append_json_texts(out, c.parents);
  append_json_raw(out, ",\"author\":");
  append_json_text(out, c.author);
  append_json_raw(out, ",\"email\":");
  append_json_text(out, c.email);
  append_json_raw(out, ",\"time\":");
  append_json_int(out, c.time);
  append_json_raw(out, ",\"refs\":");
  append_json_texts(out, c.refs);
  append_json_raw(out, ",\"summary\":");
  append_json_text(out, c.summary);
  // The stash literal also closes the object, so a new key has to go before it.
  append_json_raw(out, c.stash ? ",\"stash\":true}" : ",\"stash\":false}");
}

void append_graph_commits_json(std::string& out, const std::vector<GraphCommit>& list) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    append_graph_commit_json(out, list[i]);
  }
  out.push_back(']');
}

Result<std::vector<CommitSummary>> git_log_summaries(const std::string& root, const std::vector<std::string>& extra,
                                                     std::uint32_t max_count) {
  std::vector<std::string> args{"log", "--format=%H%x00%h%x00%s", "--max-count=" + std::to_string(max_count)};
  args.insert(args.end(), extra.begin(), extra.end());
  auto out = run_git(root, true, args);
  if (!out) return out.error();
  return parse_commit_summaries(*out);
}

std::uint32_t parse_count(std::string_view text) {
  text = trim_blanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    // The range is tested after each digit, so v is at most 4294967295 before a step and the
    // 64-bit product cannot overflow. "4294967296" passes the limit on its tenth digit and gives
    // 0.
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(v);
}

Result<std::uint32_t> git_count(const std::string& root, const std::vector<std::string>& extra) {
  std::vector<std::string> args{"rev-list", "--count"};
  args.insert(args.end(), extra.begin(), extra.end());
  auto out = run_git(root, true, args);
  if (!out) return out.error();
  return parse_count(*out);
}

Result<std::string> run_git_with_index(const std::string& root, const std::vector<std::string>& args,
                                       const std::optional<std::string>& index) {
  GitCommand cmd = git_command(root, true);
  cmd.env.push_back({"GIT_OPTIONAL_LOCKS", "0"});
  // After the runner's own entries, which drop an inherited GIT_INDEX_FILE.
  if (index) cmd.env.push_back({"GIT_INDEX_FILE", *index});
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  // The first argument names the subcommand in the failure text; front() on an empty list would be
  // undefined, hence the test.
  if (!out->success) return make_error(failure_text(*out, args.empty() ? std::string_view() : args.front()));
  return std::move(out->stdout_bytes);
}

Result<std::string> run_git_diff(const std::string& root, const std::string& left, const std::optional<std::string>& right,
                                 const std::optional<std::string>& index, const std::vector<std::string>& extra) {
  std::vector<std::string> args{"diff"};
  args.insert(args.end(), extra.begin(), extra.end());
  // These follow extra, so they win over an opposite option in it. The last two keep configured
  // external diff and text conversion programs from changing the output.
  for (const char* a : {"-M", "--no-ext-diff", "--no-textconv"}) args.emplace_back(a);
  args.push_back(left);
  if (right) args.push_back(*right);
  // The closing "--" tells git that what stands before it are revisions, not file names.
  args.emplace_back("--");
  return run_git_with_index(root, args, index);
}

Result<GraphCommit> lookup_commit(const std::string& root, const std::string& revision) {
  // "--no-walk" keeps git from listing ancestors, so the first row is the revision itself.
  auto out = run_git_with_index(root, {"log", "-z", "--no-walk", "--decorate=full", std::string(kGraphLogFormat), revision});
  if (!out) return out.error();
  auto rows = parse_graph_log(*out);
  if (rows.empty()) return make_error(std::string(kNotACommit));
  return std::move(rows.front());
}

}  // namespace ombrix::git
