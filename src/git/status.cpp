/*
 * Builds a repository's status from several git runs and from the files git keeps in its folder
 * during an operation. read_status finds the root, parses the porcelain output into a
 * PorcelainStatus, moves that into the RepoStatus and then adds operation, remotes, stashes and
 * the parent count. A failure to find the root, read the status or list the remotes fails the
 * whole call; the other queries leave their fields empty or zero. The parsers work on text alone,
 * and their string views are valid as long as the text they were cut from.
 */
#include "git/status.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/trim.h"
#include "git/discovery.h"
#include "git/entries.h"
#include "git/pieces.h"
#include "git/repo_path.h"
#include "git/runner.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

// The whole text has to be digits that fit: "12" gives 12, while "12a", "+12", an empty text and
// 4294967296 give none. Callers that expect a sign strip it first.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  std::uint32_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The file as UTF-8 text; none when it cannot be read or is not UTF-8.
std::optional<std::string> read_utf8_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One invalid sequence rejects the whole file, so callers treat it like a missing one.
  if (in.bad() || !text::is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

// The rest after the type, cut at single spaces into at most n fields; none unless exactly n.
std::optional<std::vector<std::string_view>> fields(std::string_view rest, std::size_t n) {
  std::vector<std::string_view> out;
  // Stops one field short of n, so the last field keeps its spaces: "a b c d" with n = 3 gives
  // "a", "b" and "c d". That is how paths with spaces stay whole.
  while (out.size() + 1 < n) {
    auto sp = rest.find(' ');
    if (sp == std::string_view::npos) break;
    out.push_back(rest.substr(0, sp));
    rest.remove_prefix(sp + 1);
  }
  out.push_back(rest);
  if (out.size() != n) return std::nullopt;
  return out;
}

StatusFile changed_file(std::string_view root, std::string_view code, std::string_view path) {
  StatusFile f;
  auto [index, worktree] = split_status_code(code);
  f.path = repo_path_to_abs(root, path);
  f.index = std::move(index);
  f.worktree = std::move(worktree);
  return f;
}

// The caller has checked that the record starts with "# ", so cutting two characters is in range.
// Unknown keys are ignored.
void read_header(std::string_view record, PorcelainStatus& st) {
  std::string_view rest = record.substr(2);
  auto sp = rest.find(' ');
  std::string_view key = rest.substr(0, sp);
  std::string_view value = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
  if (key == "branch.oid") {
    if (value == "(initial)") st.head.reset();
    else st.head = std::string(value.substr(0, 7));
  } else if (key == "branch.head") {
    if (value == "(detached)") st.branch.reset();
    else st.branch = std::string(value);
  } else if (key == "branch.upstream") {
    st.upstream = std::string(value);
  } else if (key == "branch.ab") {
    // git prints this line just when it can compare with the upstream. read_status takes an
    // upstream without it as gone.
    st.ab_seen = true;
    while (!value.empty()) {
      auto end = value.find(' ');
      std::string_view word = value.substr(0, end);
      // "+2 -3" gives ahead 2 and behind 3. A number that does not parse counts as 0.
      if (!word.empty() && word.front() == '+') st.ahead = parse_u32(word.substr(1)).value_or(0);
      if (!word.empty() && word.front() == '-') st.behind = parse_u32(word.substr(1)).value_or(0);
      if (end == std::string_view::npos) break;
      value.remove_prefix(end + 1);
    }
  }
}

}  // namespace

std::pair<std::string, std::string> split_status_code(std::string_view code) {
  // Letters, not bytes: a code is two ASCII letters from git, but the first "character" of
  // anything else must not cut a UTF-8 sequence in two.
  std::string first = ".", second = ".";
  std::size_t pos = 0;
  // Each call takes one code point and moves pos behind it. "M" gives "M" and the preset ".", and
  // what follows a second letter is ignored.
  auto next = [&]() -> std::optional<std::string> {
    if (pos >= code.size()) return std::nullopt;
    std::size_t start = pos;
    (void)text::next_code_point(code, pos);
    return std::string(code.substr(start, pos - start));
  };
  if (auto a = next()) first = *a;
  if (auto b = next()) second = *b;
  return {first, second};
}

PorcelainStatus parse_porcelain_status(std::string_view output, std::string_view root) {
  const std::string text = text::to_valid_utf8(output);
  std::vector<std::string_view> records;
  {
    std::string_view rest = text;
    for (;;) {
      auto nul = rest.find('\0');
      // Without a further NUL this takes the whole remainder. Output that ends in NUL therefore
      // leaves one empty record, which the loop below skips.
      records.push_back(rest.substr(0, nul));
      if (nul == std::string_view::npos) break;
      rest.remove_prefix(nul + 1);
    }
  }
  PorcelainStatus st;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string_view record = records[i];
    if (record.empty()) continue;
    if (record.size() >= 2 && record[0] == '#' && record[1] == ' ') {
      read_header(record, st);
      continue;
    }
    auto sp = record.find(' ');
    if (sp != 1) continue;  // the type is exactly one character
    char type = record[0];
    std::string_view rest = record.substr(2);
    if (type == '1') {
      // Ordinary changes have eight fields: the code first, the path last, and the modes and
      // object ids between them unused.
      if (auto f = fields(rest, 8)) st.files.push_back(changed_file(root, (*f)[0], (*f)[7]));
    } else if (type == '2') {
      // The source path is the next record whether or not this one is usable.
      std::optional<std::string_view> source;
      // Advancing i uses up the source path. Otherwise a source named "? x" would be read as an
      // untracked file on the next turn.
      if (i + 1 < records.size()) source = records[++i];
      // Nine fields, as a rename or copy score stands before the path.
      if (auto f = fields(rest, 9)) {
        StatusFile file = changed_file(root, (*f)[0], (*f)[8]);
        if (source) file.orig_path = repo_path_to_abs(root, *source);
        st.files.push_back(std::move(file));
      }
    } else if (type == 'u') {
      // Ten fields, because an unmerged path carries the modes and ids of three stages.
      if (auto f = fields(rest, 10)) {
        StatusFile file = changed_file(root, (*f)[0], (*f)[9]);
        file.conflicted = true;
        st.files.push_back(std::move(file));
      }
    } else if (type == '?') {
      StatusFile file;
      // No fields here: all that follows "? " is the path, spaces included.
      file.path = repo_path_to_abs(root, rest);
      file.index = "?";
      file.worktree = "?";
      file.untracked = true;
      st.files.push_back(std::move(file));
    }
  }
  return st;
}

std::vector<RemoteInfo> parse_remotes(std::string_view output) {
  std::vector<RemoteInfo> out;
  constexpr std::string_view kFetch = " (fetch)";
  for (std::string_view line : split_lines(output)) {
    auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view after = line.substr(tab + 1);
    // Each remote is printed with a fetch and a push line. "origin", a tab and "/srv/a.git
    // (fetch)" gives the name "origin" and the address "/srv/a.git"; the push line is dropped.
    if (after.size() < kFetch.size() || after.substr(after.size() - kFetch.size()) != kFetch) continue;
    out.push_back({std::string(line.substr(0, tab)), std::string(after.substr(0, after.size() - kFetch.size()))});
  }
  return out;
}

std::optional<std::string> absolute_git_dir(const std::string& root) {
  auto out = run_git_text(root, {"rev-parse", "--absolute-git-dir"});
  if (!out) return std::nullopt;
  std::string dir(trim_blanks(*out));
  if (dir.empty()) return std::nullopt;
  return dir;
}

namespace {

// The order matters: a rebase that stops on a conflict can leave CHERRY_PICK_HEAD behind as well,
// so the rebase folders are looked at before the single-commit marks.
std::optional<std::string> operation_in(const std::string& git_dir) {
  if (is_folder(git_dir + "/rebase-merge")) return "rebase";
  // Rebase and am share this folder; the "applying" entry marks an am.
  if (is_folder(git_dir + "/rebase-apply")) return entry_exists(git_dir + "/rebase-apply/applying") ? "am" : "rebase";
  if (is_regular_file(git_dir + "/MERGE_HEAD")) return "merge";
  if (is_regular_file(git_dir + "/CHERRY_PICK_HEAD")) return "cherry-pick";
  if (is_regular_file(git_dir + "/REVERT_HEAD")) return "revert";
  return std::nullopt;
}

std::optional<std::string> operation_message(const std::string& git_dir) {
  auto text = read_utf8_file(git_dir + "/MERGE_MSG");
  if (!text) return std::nullopt;
  std::string joined;
  bool first = true;
  for (std::string_view line : split_lines(*text)) {
    // Drops the comment lines git adds to the message, such as its list of conflicts. Blank lines
    // between paragraphs stay.
    if (!line.empty() && line.front() == '#') continue;
    if (!first) joined += '\n';
    joined += line;
    first = false;
  }
  std::string message(trim_blanks(joined));
  if (message.empty()) return std::nullopt;
  return message;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> operation_step(const std::string& git_dir) {
  const std::string merge = git_dir + "/rebase-merge";
  // The step is the number of instructions done, the total adds those still to do: 3 done and 2
  // left give step 3 of 5. An unreadable to-do file adds 0.
  if (auto done = count_todo_steps(merge, "done"); done && *done > 0)
    return std::pair{*done, *done + count_todo_steps(merge, "git-rebase-todo").value_or(0)};
  auto pair_of = [](const std::string& a, const std::string& b) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
    auto x = read_number_file(a);
    auto y = read_number_file(b);
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
  };
  // Comes into play when "done" is missing or counts no steps. Both number files have to be
  // readable, or there is no step at all.
  if (is_folder(merge)) return pair_of(merge + "/msgnum", merge + "/end");
  const std::string apply = git_dir + "/rebase-apply";
  if (is_folder(apply)) return pair_of(apply + "/next", apply + "/last");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> git_operation_in_progress(const std::string& root) {
  auto dir = absolute_git_dir(root);
  if (!dir) return std::nullopt;
  return operation_in(*dir);
}

std::optional<std::uint32_t> count_todo_steps(const std::string& folder, const std::string& name) {
  auto text = read_utf8_file(folder + "/" + name);
  if (!text) return std::nullopt;
  std::uint32_t n = 0;
  for (std::string_view raw : split_lines(*text)) {
    std::string_view line = trim_blanks(raw);
    if (line.empty() || line.front() == '#') continue;
    // The space is part of the match, so a longer word that merely begins with "exec" still counts
    // as a step. "x" is the short form of the same instruction.
    if (line.size() > 4 && line.substr(0, 5) == "exec ") continue;
    if (line.size() >= 2 && line.substr(0, 2) == "x ") continue;
    ++n;
  }
  return n;
}

std::optional<std::uint32_t> read_number_file(const std::string& path) {
  auto text = read_utf8_file(path);
  if (!text) return std::nullopt;
  std::string_view s = trim_blanks(*text);
  // Removes one sign, which parse_u32 would refuse: "+5" gives 5, "++5" gives none.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return parse_u32(s);
}

// stash_op takes an index in this list as git's stash position, so git's order must be kept.
std::vector<std::string> stash_ids(const std::string& root) {
  std::vector<std::string> ids;
  auto out = run_git_text(root, {"stash", "list", "--format=%H"});
  if (!out) return ids;
  for (std::string_view line : split_lines(*out)) {
    std::string_view id = trim_blanks(line);
    if (!id.empty()) ids.emplace_back(id);
  }
  return ids;
}

Result<std::optional<RepoStatus>> read_status(const std::string& path) {
  auto found = find_repo_root(path);
  if (!found) return found.error();
  // Outside a repository is an answer, not an error: the call succeeds with an empty optional.
  if (!*found) return std::optional<RepoStatus>();
  const std::string& root = **found;

  // The explicit "all" overrides the user's configuration and lists the files inside an untracked
  // folder one by one instead of the folder.
  auto raw = run_git(root, true, {"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"});
  if (!raw) return raw.error();
  PorcelainStatus porcelain = parse_porcelain_status(*raw, root);

  RepoStatus st;
  st.root = root;
  st.branch = std::move(porcelain.branch);
  st.head = std::move(porcelain.head);
  st.upstream = std::move(porcelain.upstream);
  st.upstream_gone = st.upstream.has_value() && !porcelain.ab_seen;
  st.ahead = porcelain.ahead;
  st.behind = porcelain.behind;
  st.files = std::move(porcelain.files);

  // One git-folder query serves the operation, its message and its step: they name the
  // same folder.
  auto git_dir = absolute_git_dir(root);
  if (git_dir) st.operation = operation_in(*git_dir);
  if (st.operation && git_dir) {
    st.operation_message = operation_message(*git_dir);
    st.operation_step = operation_step(*git_dir);
  }

  // Unlike the stash list below, a failed run here discards everything gathered so far.
  auto remotes = run_git_text(root, {"remote", "-v"});
  if (!remotes) return remotes.error();
  st.remotes = parse_remotes(*remotes);

  // One run gives both the newest id and the count, so the two agree.
  auto stashes = stash_ids(root);
  if (!stashes.empty()) st.stash = stashes.front();
  st.stash_count = static_cast<std::uint32_t>(stashes.size());

  // Before the first commit HEAD names nothing, so the query is skipped and head_parents stays
  // empty, which differs from the 0 of a root commit.
  if (st.head) {
    if (auto parents = commit_parents(root, "HEAD")) st.head_parents = static_cast<std::uint32_t>(parents->size());
  }
  return std::optional<RepoStatus>(std::move(st));
}

}  // namespace ombrix::git
