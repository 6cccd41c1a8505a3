/*
 * Resolves a conflicted path by looking at its unmerged index entries. If the wanted side has an
 * entry, its version is checked out and staged; if just other stages exist, that side deleted the
 * file and it is removed.
 */
#include "git/conflict_side.h"

#include <vector>

#include "git/pieces.h"
#include "git/repo_path.h"
#include "git/runner.h"

namespace ombrix::git {
namespace {

// The third field of an `ls-files -u` line: "mode object stage\tpath".
std::string_view stage_of(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // For "100644 a1b2 2\tx.c" the third field is "2", since the tab ends it; a line with fewer
  // fields gives empty text.
  std::size_t i = 0;
  for (int field = 0; field < 3; ++field) {
    while (i < line.size() && blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (field == 2) return line.substr(start, i - start);
  }
  return {};
}

}  // namespace

Result<std::string> resolve_side(const std::string& root, const std::string& path, const std::string& side) {
  if (side != "ours" && side != "theirs") return make_error("unknown side " + side);
  auto rel = repo_relative_path(root, path);
  if (!rel) return rel.error();
  auto listed = run_git_text(root, {"ls-files", "-u", "--", *rel});
  if (!listed) return listed.error();

  const std::string_view wanted = side == "ours" ? "2" : "3";
  bool any_entry = false;
  for (std::string_view line : split_lines(*listed)) {
    if (line.empty()) continue;
    any_entry = true;
    if (stage_of(line) != wanted) continue;
    // Checkout must come before add: it writes the chosen version over the file with conflict
    // markers, which add would otherwise stage. Adding then replaces the unmerged entries with one
    // resolved entry.
    if (auto out = run_git(root, false, {"checkout", side == "ours" ? "--ours" : "--theirs", "--", *rel}); !out)
      return out.error();
    if (auto out = run_git(root, false, {"add", "--", *rel}); !out) return out.error();
    return std::string("kept");
  }
  // Without any entry the file is not in conflict: removing it would lose it.
  if (!any_entry) return make_error(*rel + " has no conflict to resolve");
  // For example, stages 1 and 3 alone with "ours" mean that our side deleted the file.
  if (auto out = run_git(root, false, {"rm", "-f", "--quiet", "--", *rel}); !out) return out.error();
  return std::string("deleted");
}

}  // namespace ombrix::git
