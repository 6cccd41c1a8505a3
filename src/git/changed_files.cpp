/*
 * Reads git's NUL-separated name-status output into records and writes such records as JSON.
 * commit_files checks the id, runs git and passes its raw output to the parser; the writer is a
 * separate step that works on any list of records. Paths are cut at NUL alone, so spaces and line
 * feeds inside them survive.
 */
#include "git/changed_files.h"

#include <algorithm>
#include <optional>

#include "git/repo_path.h"
#include "git/runner.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {

std::vector<ChangedFile> parse_name_status(std::string_view output, std::string_view root) {
  // Valid output (nearly always) is read in place; only other bytes pay for a copy.
  std::string repaired;
  // `text` may point into `repaired`, which therefore has to outlive every piece taken below.
  std::string_view text = output;
  if (!text::is_valid_utf8(output)) {
    repaired = text::to_valid_utf8(output);
    text = repaired;
  }
  // The pieces of split_trimmed_pieces, taken one at a time.
  std::size_t pos = 0;
  // Moves the shared `pos` past one piece per call. At the end of the text `pos` becomes size + 1,
  // which ends the loop even when the last piece has no NUL.
  auto next_piece = [&]() -> std::optional<std::string_view> {
    while (pos <= text.size()) {
      std::size_t end = text.find('\0', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view piece = text.substr(pos, end - pos);
      pos = end + 1;
      while (!piece.empty() && (piece.front() == '\r' || piece.front() == '\n')) piece.remove_prefix(1);
      if (!piece.empty()) return piece;
    }
    return std::nullopt;
  };
  std::vector<ChangedFile> files;
  // An ordinary entry has two NULs and a rename three, so half the count is enough room: "R100",
  // "old", "new" gives 3 / 2 = 1.
  files.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\0')) / 2);
  while (auto field = next_piece()) {
    // The first character, not the first byte: a lead byte alone would not be UTF-8.
    std::size_t end = 0;
    (void)text::next_code_point(*field, end);
    ChangedFile f;
    f.status = std::string(field->substr(0, end));
    auto first = next_piece();
    if (!first) break;
    // The source comes first and the destination second; reading just one path here would make the
    // next path look like a status.
    if (f.status == "R" || f.status == "C") {
      auto second = next_piece();
      if (!second) break;
      f.orig_rel = std::string(*first);
      f.rel = std::string(*second);
    } else {
      f.rel = std::string(*first);
    }
    f.path = repo_path_to_abs(root, f.rel);
    files.push_back(std::move(f));
  }
  return files;
}

bool is_full_commit_id(std::string_view id) {
  if (id.size() != 40 && id.size() != 64) return false;
  for (char c : id) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

Result<std::vector<ChangedFile>> commit_files(const std::string& root, const std::string& sha) {
  // Besides refusing short ids, this keeps a text such as "--output=x" from reaching git as an
  // option.
  if (!is_full_commit_id(sha)) return make_error(std::string(kNotACommitId));
  auto out = run_git(root, true, {"show", "--format=", "--name-status", "-z", "-M", "--diff-merges=first-parent", sha});
  if (!out) return out.error();
  return parse_name_status(*out, root);
}

void append_changed_files_json(std::string& out, const std::vector<ChangedFile>& files) {
  std::size_t size = 2;
  // The 52 covers keys, punctuation, quotes, a status of up to four bytes and "null"; the 2 is for
  // the brackets. Escaped characters can need more, in which case the string simply grows.
  for (const auto& f : files) size += f.path.size() + f.rel.size() + (f.orig_rel ? f.orig_rel->size() : 0) + 52;
  out.reserve(out.size() + size);
  out.push_back('[');
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ChangedFile& f = files[i];
    append_json_raw(out, i ? ",{\"path\":" : "{\"path\":");
    append_json_text(out, f.path);
    append_json_raw(out, ",\"rel\":");
    append_json_text(out, f.rel);
    append_json_raw(out, ",\"status\":");
    append_json_text(out, f.status);
    append_json_raw(out, ",\"origRel\":");
    if (f.orig_rel) append_json_text(out, *f.orig_rel);
    else append_json_raw(out, "null");
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace ombrix::git
