#include "git/commit_detail.h"

#include <utility>

#include "common/trim.h"
#include "git/record_fields.h"
#include "git/runner.h"
#include "git/wire_json.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

std::string_view without_trailing_white_space(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<CommitDetail> parse_commit_detail(std::string_view output) {
  const std::string text = text::to_valid_utf8(output);
  std::string_view rest = text;
  std::string_view pieces[9];
  for (int i = 0; i < 8; ++i) {
    std::size_t at = rest.find('\0');
    if (at == std::string_view::npos) return std::nullopt;
    pieces[i] = rest.substr(0, at);
    rest.remove_prefix(at + 1);
  }
  pieces[8] = rest;
  CommitDetail d;
  d.sha = std::string(trim_blanks(pieces[0]));
  std::string_view parents = pieces[1];
  while (!parents.empty()) {
    std::size_t at = parents.find(' ');
    std::string_view p = parents.substr(0, at);
    if (!p.empty()) d.parents.emplace_back(p);
    parents.remove_prefix(at == std::string_view::npos ? parents.size() : at + 1);
  }
  d.author = std::string(pieces[2]);
  d.email = std::string(pieces[3]);
  d.time = parse_time_field(pieces[4]);
  d.committer = std::string(pieces[5]);
  d.committer_email = std::string(pieces[6]);
  d.commit_time = parse_time_field(pieces[7]);
  d.message = std::string(without_trailing_white_space(pieces[8]));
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
  if (!is_full_commit_id(sha)) return make_error(std::string(kNotACommitId));
  const std::string id(sha);
  auto shown = run_git_text(root, {"show", "-s", std::string(kCommitDetailFormat), id});
  if (!shown) return shown.error();
  auto detail = parse_commit_detail(*shown);
  if (!detail) return make_error(std::string(kUnexpectedShowOutput));
  if (auto stat = run_git_text(root, {"show", "--format=", "--shortstat", "--diff-merges=first-parent", id}))
    detail->stat = std::string(trim_blanks(*stat));
  auto files = commit_files(root, id);
  if (!files) return files.error();
  detail->files = std::move(*files);
  return std::move(*detail);
}

}  // namespace ombrix::git
