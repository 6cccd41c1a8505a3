/*
 * Lists branches by asking git for all of them at once in a fixed record format and parsing the
 * text. The format string and the parser must change together, because fields are known by
 * position only. Parsing runs no git, so it works on any text in that format.
 */
#include "git/branches.h"

#include <algorithm>
#include <array>

#include "git/record_fields.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

// Must equal the number of placeholders between the NULs of the format below.
constexpr std::size_t kFields = 7;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

const char* const kBranchListFormat =
    "--format=%(refname)%00%(HEAD)%00%(upstream:short)%00%(objectname:short)%00%(committerdate:unix)%00%(symref)%00%("
    "contents:subject)%1e";

std::vector<BranchEntry> parse_branch_list(std::string_view output) {
  std::vector<BranchEntry> entries;
  for_each_record(output, [&](std::string_view record) {
    // git ends each record with a line feed after the 0x1E, which would otherwise stand before the
    // next ref name.
    const auto fields = record_fields<kFields>(without_leading_line_ends(record));
    if (!fields) return;  // fewer than seven fields
    const auto& f = *fields;  // the subject keeps any further NULs
    if (!f[5].empty()) return;  // a symbolic ref such as origin/HEAD
    BranchEntry e;
    if (starts_with(f[0], "refs/heads/")) {
      // 11 is the length of "refs/heads/", and 13 below that of "refs/remotes/".
      e.name = f[0].substr(11);
    } else if (starts_with(f[0], "refs/remotes/")) {
      e.name = f[0].substr(13);
      e.remote = true;
    } else {
      return;
    }
    e.current = !e.remote && f[1] == "*";
    if (!f[2].empty()) e.upstream = std::string(f[2]);
    e.sha = f[3];
    e.time = parse_time_field(f[4]);
    e.summary = f[6];
    entries.push_back(std::move(e));
  });
  // Local branches with times 5 and 9 and a remote one with 20 come out as 9, 5, 20.
  std::stable_sort(entries.begin(), entries.end(), [](const BranchEntry& a, const BranchEntry& b) {
    if (a.remote != b.remote) return !a.remote;
    return a.time > b.time;
  });
  return entries;
}

Result<std::vector<BranchEntry>> list_branches(const std::string& root) {
  auto out = run_git_text(root, {"for-each-ref", kBranchListFormat, "refs/heads", "refs/remotes"});
  if (!out) return out.error();
  return parse_branch_list(*out);
}

}  // namespace ombrix::git
