/*
 * Compares two commits, or a commit with the working tree, by running a series of git commands and
 * gathering their output into one result. Each side first goes through resolve_revision, so the
 * later commands receive full hashes and not the caller's text. For the working tree, the path of
 * a private index copy is then handed to the diff and ls-files runs, which therefore describe the
 * same index state. A step that fails ends git_diff_files with its error, so a half-filled result
 * is not returned. The JSON writer works on the finished result alone.
 */
#include "git/revision_compare.h"

#include <charconv>
#include <system_error>
#include <utility>

#include "common/trim.h"
#include "git/entries.h"
#include "git/runner.h"
#include "git/temp_folder.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

std::string quoted(std::string_view name, std::string_view tail) {
  std::string s = "\"";
  s.append(name);
  s += "\" ";
  s.append(tail);
  return s;
}

bool ref_exists(const std::string& root, const std::string& full_name) {
  return run_git(root, true, {"show-ref", "--verify", "-q", full_name}).ok();
}

// The copy of the index one working-tree comparison runs against; its folder goes with it.
struct PrivateIndex {
  TempFolder folder;
  // A path inside `folder`, so it is of use only while this object lives.
  std::string index;
};

// The repository's index file (rev-parse --git-path index, relative to the root), copied into
// a new private folder; none when there is no index file yet, so git reads its default.
Result<std::optional<PrivateIndex>> make_private_index(const std::string& root) {
  auto where = run_git_with_index(root, {"rev-parse", "--git-path", "index"});
  if (!where) return where.error();
  std::filesystem::path path(std::string(trim_blanks(text::to_valid_utf8(*where))));
  // This process has its own current directory, so a relative answer such as ".git/index" must be
  // joined to the root. An absolute answer, as git gives for a linked worktree, is used unchanged.
  if (path.is_relative()) path = std::filesystem::path(root) / path;
  if (!is_regular_file(path.string())) return std::optional<PrivateIndex>();
  auto folder = TempFolder::create();
  if (!folder) return make_error("could not compare: " + folder.message());
  PrivateIndex made{std::move(*folder), {}};
  made.index = (made.folder.path() / "index").string();
  std::error_code ec;
  std::filesystem::copy_file(path, made.index, ec);
  if (ec) return make_error("could not compare: " + ec.message());
  return std::optional<PrivateIndex>(std::move(made));
}

// Reads the first two blank-separated words, so "3\t5\n" gives {3, 5}. A word that is not wholly
// digits or does not fit 32 bits counts as 0 but keeps its place: "x 5" gives {0, 5}. Missing
// words are 0 too.
std::pair<std::uint32_t, std::uint32_t> left_right_counts(std::string_view text) {
  std::uint32_t counts[2] = {0, 0};
  std::size_t n = 0, i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (n < 2 && i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (start == i) break;
    std::string_view word = text.substr(start, i - start);
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    counts[n++] = (ec == std::errc() && end == word.data() + word.size()) ? v : 0;
  }
  return {counts[0], counts[1]};
}

}  // namespace

Result<std::string> resolve_revision(const std::string& root, std::string_view name) {
  const std::string trimmed(trim_blanks(name));
  std::string candidate;
  // These two forms skip the branch lookup. An abbreviated hash does not: "1a2b3c4" is refused
  // below unless a branch has that very name.
  if (is_full_commit_id(trimmed) || trimmed == "HEAD") {
    candidate = trimmed;
  } else {
    const std::string not_valid = quoted(trimmed, "is not a valid branch name.");
    if (trimmed.empty() || trimmed.front() == '-') return make_error(not_valid);
    // Only the exit status is used. Git expands "@{-1}" to the previously checked out branch and
    // may accept it, but the lookup below takes the text as typed and so refuses it.
    if (!run_git(root, true, {"check-ref-format", "--branch", trimmed})) return make_error(not_valid);
    // A local branch wins over a remote-tracking one of the same name. The full prefix keeps git's
    // short-name rules out of the choice, so a tag called the same cannot be picked.
    if (ref_exists(root, "refs/heads/" + trimmed)) candidate = "refs/heads/" + trimmed;
    else if (ref_exists(root, "refs/remotes/" + trimmed)) candidate = "refs/remotes/" + trimmed;
    else return make_error(quoted(trimmed, "is not a branch in this repository."));
  }
  // The "^{commit}" suffix makes git look the object up and require a commit. Without it,
  // rev-parse accepts a full-length hash even when the repository has no such object.
  auto out = run_git_with_index(root, {"rev-parse", "--verify", "-q", candidate + "^{commit}"});
  std::string hash = out ? std::string(trim_blanks(*out)) : std::string();
  // A failed run leaves `hash` empty, so this one test covers both failure and unexpected output.
  if (!is_full_commit_id(hash)) return make_error(quoted(trimmed, "is not a commit in this repository."));
  return hash;
}

bool has_head(const std::string& root) { return run_git(root, true, {"rev-parse", "--verify", "-q", "HEAD"}).ok(); }

// A conflicted file has up to three records, one per stage, such as "100644 {hash} 2\tsrc/a.c";
// the set reduces them to one path. Cutting at the first tab keeps later tabs that belong to the
// name.
std::unordered_set<std::string> unmerged_paths(std::string_view output) {
  std::unordered_set<std::string> paths;
  std::size_t start = 0;
  // With "<=" the empty piece after the last NUL is visited too; it has no tab and adds nothing,
  // and `start` then passes the size and ends the loop. Empty output takes the same route.
  while (start <= output.size()) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view piece = output.substr(start, end - start);
    if (std::size_t tab = piece.find('\t'); tab != std::string_view::npos) paths.emplace(piece.substr(tab + 1));
    start = end + 1;
  }
  return paths;
}

// For "deletion" in " 3 files changed, 5 insertions(+), 1 deletion(-)", the first two pieces are
// passed over and the third, trimmed to "1 deletion(-)", gives 1. Passing the singular matches the
// plural as well. Git leaves out a part whose count is zero, which ends in the 0 returned after
// the last comma.
std::uint32_t shortstat_count(std::string_view text, std::string_view word) {
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (piece.find(word) != std::string_view::npos) {
      piece = trim_blanks(piece);
      std::string_view first = piece.substr(0, piece.find_first_of(" \t\r\n"));
      // from_chars does not accept a leading plus sign, so one is removed by hand.
      if (!first.empty() && first.front() == '+') first.remove_prefix(1);
      std::uint32_t v = 0;
      auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), v);
      if (first.empty() || ec != std::errc() || end != first.data() + first.size()) return 0;
      return v;
    }
    if (comma == std::string_view::npos) return 0;
    start = comma + 1;
  }
}

Result<std::optional<std::string>> git_merge_base(const std::string& root, std::string_view left, std::string_view right) {
  auto l = resolve_revision(root, left);
  if (!l) return l.error();
  auto r = resolve_revision(root, right);
  if (!r) return r.error();
  // Without --all, git prints a single best base even when criss-cross merges leave several, so
  // the output can be checked as one hash.
  auto out = run_git_with_index(root, {"merge-base", *l, *r});
  if (!out) return std::optional<std::string>();
  std::string base(trim_blanks(*out));
  if (!is_full_commit_id(base)) return std::optional<std::string>();
  return std::optional<std::string>(std::move(base));
}

Result<DiffFilesResult> git_diff_files(const std::string& root, std::string_view left,
                                       const std::optional<std::string>& right) {
  auto l = resolve_revision(root, left);
  if (!l) return l.error();
  std::optional<std::string> r;
  if (right) {
    auto resolved = resolve_revision(root, *right);
    if (!resolved) return resolved.error();
    r = std::move(*resolved);
  }
  const bool worktree = !r;

  // Held to the end of the call and dropped on every return below: the folder goes with it.
  auto made = worktree ? make_private_index(root) : Result<std::optional<PrivateIndex>>(std::optional<PrivateIndex>());
  if (!made) return made.error();
  std::optional<std::string> index;
  if (*made) index = (*made)->index;

  DiffFilesResult result;
  auto names = run_git_diff(root, *l, r, index, {"--name-status", "-z"});
  if (!names) return names.error();
  result.files = parse_name_status(*names, root);

  // Conflicts are recorded in the index, so they matter only when the working tree is a side. The
  // names must equal `f.rel` byte for byte to be marked.
  if (worktree) {
    auto unmerged = run_git_with_index(root, {"ls-files", "-u", "-z"}, index);
    if (!unmerged) return unmerged.error();
    // Unreadable output counts as no conflicts rather than as paths with U+FFFD in them.
    if (text::is_valid_utf8(*unmerged)) {
      auto conflicted = unmerged_paths(*unmerged);
      if (!conflicted.empty())
        for (auto& f : result.files)
          if (conflicted.count(f.rel)) f.status = "U";
    }
  }

  auto stat = run_git_diff(root, *l, r, index, {"--shortstat"});
  if (!stat) return stat.error();
  const std::string shortstat = text::to_valid_utf8(*stat);

  std::optional<std::string> h;
  // On an unborn branch `left` can still name a commit elsewhere. `h` then stays none, the
  // divergence count is skipped, and ahead and behind keep their 0.
  if (worktree && has_head(root)) {
    auto resolved = resolve_revision(root, "HEAD");
    if (!resolved) return resolved.error();
    h = std::move(*resolved);
  }

  if (r || h) {
    auto counts = run_git_with_index(root, {"rev-list", "--left-right", "--count", *l + "..." + (r ? *r : *h)});
    if (!counts) return counts.error();
    // Git prints the commits found only on the left first: "2\t7" means the right side lacks 2 and
    // has 7 of its own, hence behind = 2 and ahead = 7. Swapping the pair would swap the meaning.
    std::tie(result.behind, result.ahead) = left_right_counts(text::to_valid_utf8(*counts));
  }

  if (worktree) {
    auto others = run_git_with_index(root, {"ls-files", "--others", "--exclude-standard", "-z"}, index);
    if (!others) return others.error();
    std::uint32_t n = 0;
    // With -z each name ends in a NUL, so counting NULs counts files, even for names that contain
    // line breaks.
    for (char c : *others) n += c == '\0';
    result.untracked = n;
  }

  auto left_commit = lookup_commit(root, *l);
  if (!left_commit) return left_commit.error();
  result.left = std::move(*left_commit);
  if (r) {
    auto right_commit = lookup_commit(root, *r);
    if (!right_commit) return right_commit.error();
    result.right = std::move(*right_commit);
  }
  if (h) {
    auto head_commit = lookup_commit(root, *h);
    if (!head_commit) return head_commit.error();
    result.head = std::move(head_commit->short_id);
  }

  result.insertions = shortstat_count(shortstat, "insertion");
  result.deletions = shortstat_count(shortstat, "deletion");
  return result;
}

void append_diff_files_json(std::string& out, const DiffFilesResult& r) {
  append_json_raw(out, "{\"left\":");
  append_graph_commit_json(out, r.left);
  append_json_raw(out, ",\"right\":");
  if (r.right) append_graph_commit_json(out, *r.right);
  else append_json_raw(out, "null");
  append_json_raw(out, ",\"head\":");
  if (r.head) append_json_text(out, *r.head);
  else append_json_raw(out, "null");
  append_json_raw(out, ",\"files\":");
  append_changed_files_json(out, r.files);
  // Each key text brings its own leading comma, which is valid because "files" has already been
  // written before the first of them.
  for (auto [key, value] : {std::pair{",\"insertions\":", r.insertions}, std::pair{",\"deletions\":", r.deletions},
                            std::pair{",\"ahead\":", r.ahead}, std::pair{",\"behind\":", r.behind},
                            std::pair{",\"untracked\":", r.untracked}}) {
    append_json_raw(out, key);
    append_json_int(out, value);
  }
  out.push_back('}');
}

}  // namespace ombrix::git
