#include "git/changed_files.h"

#include "git/pieces.h"
#include "git/repo_path.h"
#include "git/runner.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {

std::vector<ChangedFile> parse_name_status(std::string_view output, std::string_view root) {
  const std::string text = text::to_valid_utf8(output);
  const std::vector<std::string_view> pieces = split_trimmed_pieces(text, '\0');
  std::vector<ChangedFile> files;
  files.reserve(pieces.size() / 2);
  std::size_t i = 0;
  while (i < pieces.size()) {
    std::string_view field = pieces[i++];
    // The first character, not the first byte: a lead byte alone would not be UTF-8.
    std::size_t end = 0;
    (void)text::next_code_point(field, end);
    ChangedFile f;
    f.status = std::string(field.substr(0, end));
    if (i >= pieces.size()) break;
    std::string_view first = pieces[i++];
    if (f.status == "R" || f.status == "C") {
      if (i >= pieces.size()) break;
      f.orig_rel = std::string(first);
      f.rel = std::string(pieces[i++]);
    } else {
      f.rel = std::string(first);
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
  if (!is_full_commit_id(sha)) return make_error(std::string(kNotACommitId));
  auto out = run_git(root, true, {"show", "--format=", "--name-status", "-z", "-M", "--diff-merges=first-parent", sha});
  if (!out) return out.error();
  return parse_name_status(*out, root);
}

void append_changed_files_json(std::string& out, const std::vector<ChangedFile>& files) {
  out.push_back('[');
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ChangedFile& f = files[i];
    if (i) out.push_back(',');
    out.push_back('{');
    append_json_key(out, "path");
    append_json_text(out, f.path);
    out.push_back(',');
    append_json_key(out, "rel");
    append_json_text(out, f.rel);
    out.push_back(',');
    append_json_key(out, "status");
    append_json_text(out, f.status);
    out.push_back(',');
    append_json_key(out, "origRel");
    if (f.orig_rel) append_json_text(out, *f.orig_rel);
    else out.append("null");
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace ombrix::git
