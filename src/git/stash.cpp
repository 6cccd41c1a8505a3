/*
 * Lists stashes, saves new ones, reports the files one holds and applies, pops or drops one, each
 * time by running git afresh and keeping no state between calls. Listing asks for marked records,
 * which parse_stash_list turns into entries and append_stash_list_json writes out. The runs that
 * change stashes start from git_stash_command instead of the read-only runner. Around them the
 * code compares the repository before and after, because git's exit status alone does not tell a
 * new stash from nothing saved, or a conflict from another failure.
 */
#include "git/stash.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "common/trim.h"
#include "git/pieces.h"
#include "git/record_fields.h"
#include "git/repo_path.h"
#include "git/status.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

constexpr std::string_view kStashListFormat = "--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%ct%x00%s";

// HEAD of a repository without commits resolves to nothing, so rev-parse fails and that failure is
// the answer. A run that fails for another reason reads as "no commits" too.
bool has_commits(const std::string& root) {
  return run_git(root, true, {"rev-parse", "--verify", "-q", "HEAD"}).ok();
}

// The text a failed stash run answers: git's error output, else all it printed.
std::string stash_failure(const GitOutput& out) {
  return out.stderr_text.empty() ? git_output_message(out) : out.stderr_text;
}

// Whether `rel` names an entry of the working tree the way git's checkout sees it: every
// folder on the way a real folder (a link to one leads out of the tree, so git treats
// what lies behind it as absent), the last component anything at all. A name with an
// empty, "." or ".." component is never looked up: it would reach outside the root.
bool exists_in_worktree(const std::string& root, std::string_view rel) {
  if (rel.empty()) return false;
  std::string path = root;
  if (path.empty() || path.back() != '/') path += '/';
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rel.find('/', start);
    std::string_view part = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Also catches a leading, doubled or trailing slash: "a/" has an empty second part and answers
    // false.
    if (part.empty() || part == "." || part == "..") return false;
    path += part;
    struct stat st {};
    // lstat describes a link itself, so a link whose target is missing still counts as an existing
    // last component.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (slash == std::string_view::npos) return true;
    if (!S_ISDIR(st.st_mode)) return false;
    path += '/';
    start = slash + 1;
  }
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// git's own refusals in git's own words, made before git runs: a stash with untracked files
// that cannot be restored whole leaves the working tree, the index and the list untouched.
std::optional<std::string> restore_refusal(const std::string& root, const std::string& sha) {
  std::vector<std::string> untracked = stash_untracked_files(root, sha);
  // A failed listing is empty as well, and then git alone decides.
  if (untracked.empty()) return std::nullopt;

  std::vector<std::string> lines;
  for (const auto& rel : untracked)
    if (exists_in_worktree(root, rel)) lines.push_back(rel + " already exists, no checkout");
  if (!lines.empty()) {
    lines.push_back("error: could not restore untracked files from stash");
    return joined_lines(lines);
  }

  // Without --cached this compares the working tree with the index, so a file whose changes are
  // all staged is not in the list.
  std::vector<std::string> unstaged = run_git_list(root, {"diff", "--name-only", "-z"});
  if (unstaged.empty()) return std::nullopt;
  std::unordered_set<std::string> dirty(unstaged.begin(), unstaged.end());
  lines.push_back("error: Your local changes to the following files would be overwritten by merge:");
  // The stash's own changes are its difference from its first parent. Of these, the files with
  // unstaged changes are named, in git's order.
  for (const auto& rel : run_git_list(root, {"diff", "--name-only", "-z", sha + "^1", sha}))
    if (dirty.count(rel)) lines.push_back("\t" + rel);
  // The heading alone means that no file is in both lists, so nothing stands in the way.
  if (lines.size() == 1) return std::nullopt;
  lines.push_back("Please commit your changes or stash them before you merge.");
  return joined_lines(lines);
}

const char* op_word(StashOp op) {
  switch (op) {
    case StashOp::Apply: return "apply";
    case StashOp::Pop: return "pop";
    case StashOp::Drop: return "drop";
  }
  // Reached just by a value outside the enumerators.
  return "apply";
}

}  // namespace

std::vector<StashEntry> parse_stash_list(std::string_view output) {
  // The field views point into this copy, so it has to outlive the loop over the records.
  const std::string text = text::to_valid_utf8(output);
  std::vector<StashEntry> entries;
  std::vector<std::string_view> f;
  for_each_record(text, [&](std::string_view record) {
    all_record_fields(record, f);
    if (f.size() < 7) return;
    // git writes the parents as ids separated by spaces: the base, the saved index and, when
    // untracked files were stashed, a third commit for them.
    std::vector<std::string> parents = split_owned_pieces(f[2], ' ');
    if (parents.empty()) return;
    StashEntry e;
    e.sha = std::string(trim_blanks(f[0]));
    e.short_id = std::string(f[1]);
    e.base = std::move(parents.front());
    e.author = std::string(f[3]);
    e.email = std::string(f[4]);
    e.time = parse_time_field(f[5]);
    e.subject = std::string(without_trailing_line_ends(f[6]));
    // Moving the first string out above leaves the vector's size alone, so the count still holds:
    // two parents give false, three give true.
    e.untracked = parents.size() >= 3;
    entries.push_back(std::move(e));
  });
  return entries;
}

void append_stash_list_json(std::string& out, const std::vector<StashEntry>& stashes) {
  out.push_back('[');
  for (std::size_t i = 0; i < stashes.size(); ++i) {
    const StashEntry& e = stashes[i];
    // The comma belongs to the object that follows it, so an empty list comes out as [] and the
    // last object has none after it.
    append_json_raw(out, i ? ",{\"sha\":" : "{\"sha\":");
    append_json_text(out, e.sha);
    append_json_raw(out, ",\"short\":");
    append_json_text(out, e.short_id);
    append_json_raw(out, ",\"base\":");
    append_json_text(out, e.base);
    append_json_raw(out, ",\"author\":");
    append_json_text(out, e.author);
    append_json_raw(out, ",\"email\":");
    append_json_text(out, e.email);
    append_json_raw(out, ",\"time\":");
    append_json_int(out, e.time);
    append_json_raw(out, ",\"subject\":");
    append_json_text(out, e.subject);
    append_json_raw(out, e.untracked ? ",\"untracked\":true}" : ",\"untracked\":false}");
  }
  out.push_back(']');
}

Result<std::vector<StashEntry>> list_stashes(const std::string& root) {
  auto out = run_git(root, true, {"stash", "list", "-z", std::string(kStashListFormat)});
  if (!out) return out.error();
  return parse_stash_list(*out);
}

GitCommand git_stash_command(const std::string& root) {
  // The runner's process with its leading options replaced: its environment (no prompts,
  // English messages, no inherited repository variables) holds for stash runs as well.
  GitCommand cmd = git_command(root, false);
  // Assigning replaces the whole argument list, so this has to come before a caller appends the
  // subcommand.
  cmd.args = {"-C", root, "-c", "core.quotepath=off", "-c", "color.ui=false"};
  cmd.env.push_back({"GIT_LITERAL_PATHSPECS", std::nullopt});
  return cmd;
}

std::vector<std::string> run_git_list(const std::string& root, const std::vector<std::string>& args) {
  auto out = run_git(root, true, args);
  // Callers cannot tell a failed run from one that printed nothing.
  if (!out) return {};
  return split_owned_pieces(text::to_valid_utf8(*out), '\0');
}

std::vector<std::string> stash_untracked_files(const std::string& root, const std::string& sha) {
  // A stash without a third parent makes "^3" unresolvable. ls-tree then fails and run_git_list
  // turns that into the empty list, so no parent count is needed first.
  return run_git_list(root, {"ls-tree", "-r", "-z", "--name-only", sha + "^3"});
}

Result<std::string> stash_push(const std::string& root, const std::string& message, bool untracked) {
  if (!has_commits(root)) return make_error("Make a first commit before stashing.");
  // Has to be read before the push, as it is what the list afterwards is compared with.
  const std::vector<std::string> before = stash_ids(root);

  GitCommand cmd = git_stash_command(root);
  cmd.args.push_back("stash");
  cmd.args.push_back("push");
  if (untracked) cmd.args.push_back("--include-untracked");
  std::string_view trimmed = trim_blanks(message);
  // Joined to its option in one argument, so a message that begins with a dash is still taken as
  // the message.
  if (!trimmed.empty()) cmd.args.push_back("--message=" + std::string(trimmed));
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  if (!out->success) return make_error(stash_failure(*out));

  // git succeeds without a stash when there is nothing to save: only a new top tells.
  const std::vector<std::string> after = stash_ids(root);
  // With A on top before, A on top again means nothing was saved, while B on top is the new stash.
  // From an empty list, whatever is on top afterwards is new.
  if (after.empty() || (!before.empty() && before.front() == after.front()))
    return make_error("There are no uncommitted changes to stash.");
  return after.front();
}

Result<std::vector<ChangedFile>> stash_files(const std::string& root, const std::string& sha) {
  // Checked first because the id becomes part of git's arguments, where other text could be read
  // as an option or another revision.
  if (!is_full_commit_id(sha)) return make_error(std::string(kNotACommitId));
  auto out = run_git(root, true, {"diff", "--name-status", "-z", "-M", sha + "^1", sha});
  if (!out) return out.error();
  std::vector<ChangedFile> files = parse_name_status(*out, root);
  for (auto& rel : stash_untracked_files(root, sha)) {
    ChangedFile f;
    // Built before rel is moved from in the next statement.
    f.path = repo_path_to_abs(root, rel);
    f.rel = std::move(rel);
    f.status = "?";
    files.push_back(std::move(f));
  }
  return files;
}

Result<StashOp> parse_stash_op(std::string_view op) {
  if (op == "apply") return StashOp::Apply;
  if (op == "pop") return StashOp::Pop;
  if (op == "drop") return StashOp::Drop;
  return make_error("unknown stash action " + text::to_valid_utf8(op));
}

Result<StashOpOutcome> stash_op(const std::string& root, const std::string& sha, StashOp op) {
  const std::vector<std::string> ids = stash_ids(root);
  auto found = std::find(ids.begin(), ids.end(), sha);
  if (found == ids.end()) return make_error("That stash no longer exists.");
  // stash_ids lists the newest first, so the index is the n of stash@{n}. It holds just for this
  // list: a push or drop shifts the positions, so it must not be kept for later.
  const auto position = static_cast<std::size_t>(found - ids.begin());

  const bool restores = op != StashOp::Drop;
  if (restores) {
    if (auto refusal = restore_refusal(root, sha)) return make_error(std::move(*refusal));
  }
  // Noted before the run, since unmerged paths that were there already say nothing about this
  // apply or pop.
  const bool conflicts_before = restores && has_conflicts(root);

  GitCommand cmd = git_stash_command(root);
  cmd.args.push_back("stash");
  cmd.args.push_back(op_word(op));
  cmd.args.push_back("stash@{" + std::to_string(position) + "}");
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  if (out->success) return StashOpOutcome::Done;
  // A failure counts as a conflict when the unmerged paths are new. If there were some before,
  // git's error text is returned instead.
  if (restores && !conflicts_before && has_conflicts(root)) return StashOpOutcome::Conflicts;
  return make_error(stash_failure(*out));
}

}  // namespace ombrix::git
