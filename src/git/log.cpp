/*
 * Asks git for commit lists and turns the raw output into entries and JSON. read_history finds the
 * repository root, makes the path relative to it and picks File or Tree mode. That one mode
 * decides both the options git gets and whether parse_history looks for file names after the six
 * fixed fields. append_history_json writes finished entries, while unpushed_commits is a separate
 * query that turns a failing git run into an empty list.
 */
#include "git/log.h"

#include <algorithm>

#include "common/trim.h"
#include "git/discovery.h"
#include "git/entries.h"
#include "git/pieces.h"
#include "git/record_fields.h"
#include "git/repo_path.h"
#include "git/runner.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// The field order is that of pieces[0] to pieces[5] in parse_history, so the two must change
// together. Each commit opens with 0x1E because NUL also ends fields and file names under -z and
// so can't show where a commit begins.
constexpr std::string_view kHistoryFormat = "--format=%x1e%H%x00%h%x00%an%x00%ae%x00%at%x00%s";

std::string_view without_line_ends(std::string_view s) {
  return without_trailing_line_ends(without_leading_line_ends(s));
}

}  // namespace

std::vector<HistoryEntry> parse_history(std::string_view output, HistoryMode mode, const std::string& rel,
                                        const std::string& root) {
  // The pieces are views into this converted copy, so it has to outlive the loop; entries take
  // their own strings from it.
  const std::string text = text::to_valid_utf8(output);
  std::vector<HistoryEntry> entries;
  // Kept across records so that a commit without a name inherits the one from the newer commit
  // before it. With rel "b.txt" and records naming "b.txt", "a.txt" and nothing, the entries get
  // "b.txt", "a.txt" and "a.txt".
  std::string current = rel;
  std::vector<std::string_view> pieces;
  for_each_record(text, [&](std::string_view record) {
    all_record_fields(record, pieces);
    if (pieces.size() < 6) return;
    if (mode == HistoryMode::File) {
      for (std::size_t i = 6; i < pieces.size(); ++i) {
        // A piece such as "\na.txt" gives "a.txt"; one made only of line ends is passed over and
        // the search goes on.
        std::string_view name = without_line_ends(pieces[i]);
        if (!name.empty()) {
          current = std::string(name);
          break;
        }
      }
    }
    HistoryEntry e;
    e.sha = std::string(pieces[0]);
    e.short_id = std::string(pieces[1]);
    e.author = std::string(pieces[2]);
    e.email = std::string(pieces[3]);
    e.time = parse_time_field(pieces[4]);
    e.summary = std::string(without_trailing_line_ends(pieces[5]));
    e.rel = current;
    e.root = root;
    entries.push_back(std::move(e));
  });
  return entries;
}

void append_history_json(std::string& out, const std::vector<HistoryEntry>& entries) {
  out.push_back('[');
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HistoryEntry& e = entries[i];
    append_json_raw(out, i ? ",{\"sha\":" : "{\"sha\":");
    append_json_text(out, e.sha);
    append_json_raw(out, ",\"short\":");
    append_json_text(out, e.short_id);
    append_json_raw(out, ",\"author\":");
    append_json_text(out, e.author);
    append_json_raw(out, ",\"email\":");
    append_json_text(out, e.email);
    append_json_raw(out, ",\"time\":");
    append_json_int(out, e.time);
    append_json_raw(out, ",\"summary\":");
    append_json_text(out, e.summary);
    append_json_raw(out, ",\"rel\":");
    append_json_text(out, e.rel);
    append_json_raw(out, ",\"root\":");
    append_json_text(out, e.root);
    out.push_back('}');
  }
  out.push_back(']');
}

Result<std::vector<HistoryEntry>> read_history(const std::string& path, HistoryPage page) {
  // Two levels of result: an error means the search itself failed, a success without a value means
  // the path lies in no repository, which counts as an empty history.
  auto found = find_repo_root(path);
  if (!found) return found.error();
  if (!*found) return std::vector<HistoryEntry>();
  const std::string& root = **found;

  // Before the first commit the history is empty, whatever else would fail. The question is
  // put only when something failed: a page then costs one git run besides discovery.
  auto unborn = [&] { return !run_git(root, true, {"rev-parse", "--verify", "-q", "HEAD"}).ok(); };
  auto rel = repo_relative_path(root, path);
  if (!rel) return unborn() ? Result<std::vector<HistoryEntry>>(std::vector<HistoryEntry>()) : rel.error();

  // A path that cannot be read any more (deleted from the tree) is taken for a file.
  const HistoryMode mode = !rel->empty() && !is_folder(path) ? HistoryMode::File : HistoryMode::Tree;
  // A limit of 0 is raised to 1, since --max-count=0 would list nothing and look to the caller
  // like the end of the history.
  std::vector<std::string> args = {"log", "-z", std::string(kHistoryFormat), "--skip=" + std::to_string(page.skip),
                                   "--max-count=" + std::to_string(std::max<std::uint32_t>(page.limit, 1))};
  // --follow works for exactly one file, so folders and the root go without it. --name-only
  // supplies the names that parse_history reads in File mode.
  if (mode == HistoryMode::File) {
    args.push_back("--follow");
    args.push_back("--name-only");
  }
  if (!rel->empty()) {
    // After "--" git takes the argument as a path, even when it looks like an option or is also a
    // branch name.
    args.push_back("--");
    args.push_back(*rel);
  }
  auto out = run_git(root, true, args);
  if (!out) return unborn() ? Result<std::vector<HistoryEntry>>(std::vector<HistoryEntry>()) : out.error();
  return parse_history(*out, mode, *rel, root);
}

std::vector<std::string> unpushed_commits(const std::string& root) {
  // Without an upstream or on a detached HEAD, "@{upstream}" can't be resolved and the run fails,
  // which gives the empty list below.
  auto out = run_git_text(root, {"rev-list", "--max-count=" + std::to_string(kMaxUnpushed), "@{upstream}..HEAD"});
  if (!out) return {};
  std::vector<std::string> ids;
  for (std::string_view line : split_lines(*out)) {
    std::string_view id = trim_blanks(line);
    if (!id.empty()) ids.emplace_back(id);
  }
  return ids;
}

}  // namespace ombrix::git
