/*
 * Gathers the details of one commit from several git runs and writes them as JSON.
 * git_commit_detail lets parse_commit_detail build the record from the first output, then fills in
 * stat and files, which the parser leaves empty. A failed statistics run is tolerated, while a
 * failure of the other steps fails the call.
 */
#include "git/commit_detail.h"

#include <utility>

#include "common/trim.h"
#include "git/pieces.h"
#include "git/record_fields.h"
#include "git/runner.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
std::optional<CommitDetail> parse_commit_detail(std::string_view output) {
  const std::string text = text::to_valid_utf8(output);
  // The message comes last because it is free text: whatever it holds cannot shift the eight
  // fields before it.
  const auto pieces = record_fields<9>(text);
  if (!pieces) return std::nullopt;
  const auto& f = *pieces;
  CommitDetail d;
  d.sha = std::string(trim_blanks(f[0]));
  d.parents = split_owned_pieces(f[1], ' ');
  d.author = std::string(f[2]);
  d.email = std::string(f[3]);
  d.time = parse_time_field(f[4]);
  d.committer = std::string(f[5]);
  d.committer_email = std::string(f[6]);
  d.commit_time = parse_time_field(f[7]);
  d.message = std::string(trim_trailing_blanks(f[8]));
  return d;
}

void append_commit_detail_json(std::string& out, const CommitDetail& d) {
  append_json_raw(out, "{\"sha\":");
  append_json_text(out, d.sha);
  append_json_raw(out, ",\"parents\":");
  append_json_texts(out, d.parents);
  append_json_raw(out, ",\"author\":");
  append_json_text(out, d.author);
  append_json_raw(out, ",\"email\":");
  append_json_text(out, d.email);
  append_json_raw(out, ",\"time\":");
  append_json_int(out, d.time);
  append_json_raw(out, ",\"committer\":");
  append_json_text(out, d.committer);
  append_json_raw(out, ",\"committerEmail\":");
  append_json_text(out, d.committer_email);
  append_json_raw(out, ",\"commitTime\":");
  append_json_int(out, d.commit_time);
  append_json_raw(out, ",\"message\":");
  append_json_text(out, d.message);
  append_json_raw(out, ",\"stat\":");
  append_json_text(out, d.stat);
  append_json_raw(out, ",\"files\":");
  append_changed_files_json(out, d.files);
  out.push_back('}');
}

Result<CommitDetail> git_commit_detail(const std::string& root, std::string_view sha) {
  // Checking for a full id first also keeps text with a leading dash from reaching git as an
  // option.
  if (!is_full_commit_id(sha)) return make_error(std::string(kNotACommitId));
  const std::string id(sha);
  auto shown = run_git_text(root, {"show", "-s", std::string(kCommitDetailFormat), id});
  if (!shown) return shown.error();
  auto detail = parse_commit_detail(*shown);
  if (!detail) return make_error(std::string(kUnexpectedShowOutput));
  // The empty "--format=" drops the commit header, so the output is just the statistics line; it
  // is blank for a commit that changes nothing.
  if (auto stat = run_git_text(root, {"show", "--format=", "--shortstat", "--diff-merges=first-parent", id}))
    detail->stat = std::string(trim_blanks(*stat));
  auto files = commit_files(root, id);
  if (!files) return files.error();
  detail->files = std::move(*files);
  return std::move(*detail);
}

}  // namespace ombrix::git
