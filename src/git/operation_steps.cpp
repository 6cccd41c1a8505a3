/*
 * Moves a halted git operation one step on or rolls it back, using the name that
 * git_operation_in_progress reports as the git subcommand itself. Both entry points ask for that
 * name first and stop when there is none. After a failed step the repository is looked at again,
 * so that new conflicts, a rebase halted at a message step and other failures get different
 * answers. The text helpers cut git's raw output down to the few lines worth showing.
 */
#include "git/operation_steps.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "common/trim.h"
#include "git/runner.h"
#include "git/status.h"

namespace ombrix::git {
namespace {

// A step or an abort may move the branch: its reflog keeps the tip it left.
constexpr std::string_view kKeepReflog = "core.logAllRefUpdates=true";

// substr clamps its count, so a text shorter than the prefix compares unequal and nothing throws.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Removes ESC '[' parameter and intermediate bytes and the final byte, and a lone ESC.
std::string strip_control_sequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 && static_cast<unsigned char>(text[j]) <= 0x3f) ++j;
      while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 && static_cast<unsigned char>(text[j]) <= 0x2f) ++j;
      // The loop's own ++i then steps over the final byte: for ESC "[31m" at index 0, j stops at
      // 4, the "m", and copying resumes at 5. A sequence cut off by the end of the text swallows
      // the rest.
      i = j < text.size() ? j : text.size();  // j is the final byte
    }
  }
  return out;
}

}  // namespace

bool rebase_noise_line(std::string_view line) {
  // The prefixes are tested on the trimmed text, so an indented "git rebase --continue" counts as
  // noise too.
  std::string_view t = trim_blanks(line);
  if (t.empty()) return true;
  for (std::string_view p : {"hint:", "Executing:", "warning: execution failed", "You can fix the problem", "git rebase --"})
    if (starts_with(t, p)) return true;
  return false;
}

std::string clean_git_error(std::string_view text) {
  std::string plain = strip_control_sequences(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Running i up to size() itself flushes a last line that has no line end. CR LF cuts twice, and
  // the empty line between them is dropped as noise.
  for (std::size_t i = 0; i <= plain.size(); ++i) {
    if (i == plain.size() || plain[i] == '\n' || plain[i] == '\r') {
      std::string_view line = trim_blanks(std::string_view(plain).substr(start, i - start));
      if (!rebase_noise_line(line)) lines.emplace_back(line);
      start = i + 1;
    }
  }
  std::vector<std::string> errors;
  for (const auto& l : lines)
    if (l.size() >= 6 && (starts_with(l, "error:") || starts_with(l, "fatal:"))) errors.push_back(l);
  const auto& chosen = errors.empty() ? lines : errors;
  // Error lines are all kept; without one, five remaining lines give the first three and two give
  // both.
  std::size_t n = errors.empty() ? std::min<std::size_t>(3, lines.size()) : errors.size();
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += "\n";
    out += chosen[i];
  }
  return out;
}

bool todo_stopped_at_message(const std::filesystem::path& rebase_folder) {
  std::ifstream in(rebase_folder / "git-rebase-todo", std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view t = trim_blanks(line);
    if (t.empty() || t.front() == '#') continue;
    // The first line that is neither blank nor a comment decides, so a message step further down
    // does not count.
    return starts_with(t, "exec ") && t.find(kMessageCommitCommand) != std::string_view::npos;
  }
  return false;
}

Result<std::string> abort_operation(const std::string& root) {
  auto op = git_operation_in_progress(root);
  if (!op) return make_error(std::string(kNothingInProgress));
  GitCommand cmd = git_command(root, false);
  // "-c" is an option of git itself and has to stand before the subcommand.
  cmd.args.insert(cmd.args.end(), {"-c", std::string(kKeepReflog), *op, "--abort"});
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  if (!out->success) return make_error(git_output_message(*out));
  return *op;
}

Result<std::string> git_continue(const std::string& root, const std::string& how) {
  auto op = git_operation_in_progress(root);
  if (!op) return make_error(std::string(kNothingInProgress));
  std::string option;
  if (how == "skip") {
    if (*op == "merge") return make_error("A merge has nothing to skip. Abort it instead.");
    option = "--skip";
  } else if (how == "continue") {
    option = "--continue";
  } else {
    return make_error("unknown step " + how);
  }
  // Read before the step runs, because the step changes the index. A failed listing counts as no
  // conflicts.
  auto unmerged = run_git(root, true, {"ls-files", "-u"});
  const bool conflicts_before = unmerged && !unmerged->empty();

  GitCommand cmd = git_command(root, false);
  // "true" exits at once with success, so git takes the prepared message and never waits for an
  // editor.
  cmd.env.push_back({"GIT_EDITOR", "true"});
  cmd.args.insert(cmd.args.end(), {"-c", std::string(kKeepReflog), *op, option});
  auto out = exec_git(std::move(cmd));
  if (!out) return out.error();
  if (out->success) return *op;

  const bool still = git_operation_in_progress(root).has_value();
  // A "continue" with conflicts left from before was refused because of those, so it falls through
  // to git's message. A skip discards the old conflicts, so those found now are new and give, for
  // example, "rebase:conflicts".
  if ((how == "skip" || !conflicts_before) && still && has_conflicts(root)) return *op + ":conflicts";
  std::string message = git_output_message(*out);
  if (*op == "rebase" && still && !has_conflicts(root)) {
    if (auto dir = run_git_text(root, {"rev-parse", "--git-path", "rebase-merge"})) {
      std::filesystem::path folder(std::string(trim_blanks(*dir)));
      // git may answer relative to the directory it ran in, which need not be this process's own.
      if (folder.is_relative()) folder = std::filesystem::path(root) / folder;
      if (todo_stopped_at_message(folder))
        return make_error(std::string(kMessageFailedMarker) + ": " + clean_git_error(message));
    }
  }
  return make_error(message);
}

}  // namespace ombrix::git
