/*
 * Reads one file's content out of git and decodes it to UTF-8. show_file finds the repository,
 * settles the relative path, builds git's "revision:path" object name and runs cat-file under a
 * size limit; the bytes then go through decode_blob_text. An empty optional means there is no such
 * file to show, while an error means it could not be looked up or delivered.
 */
#include "git/show.h"

#include <algorithm>

#include "common/trim.h"
#include "files/text_stats.h"
#include "git/discovery.h"
#include "git/repo_path.h"
#include "git/runner.h"
#include "text/encoding/decoder.h"
#include "text/encoding/sniff.h"

namespace ombrix::git {

ShownFile decode_blob_text(std::string_view bytes) {
  namespace enc = text::encoding;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto detected = enc::detect_encoding(data, bytes.size(), std::nullopt);
  ShownFile shown;
  // substr throws when its start lies past the end, hence the cap on the mark's length.
  shown.text = enc::decode(detected.encoding, bytes.substr(std::min(detected.bom_length, bytes.size()))).text;
  shown.binary = files::looks_binary(data, bytes.size());
  shown.encoding = std::string(enc::encoding_name(detected.encoding));
  return shown;
}

Result<std::optional<ShownFile>> show_file(const std::string& path, const std::string& rev,
                                           const std::optional<std::string>& rel, std::size_t max_blob) {
  auto found = find_repo_root(path);
  if (!found) return found.error();
  if (!*found) return std::optional<ShownFile>();
  const std::string& root = **found;

  std::string relative;
  if (rel) {
    relative = *rel;
    std::replace(relative.begin(), relative.end(), '\\', '/');
  } else {
    auto r = repo_relative_path(root, path);
    if (!r) return r.error();
    relative = std::move(*r);
  }

  std::string revision(trim_blanks(rev));
  if (!revision.empty() && revision.front() == '-') return std::optional<ShownFile>();
  // "HEAD" with "src/a.c" gives "HEAD:src/a.c"; an empty revision or ":" gives ":src/a.c", git's
  // name for the index entry.
  const std::string object = revision.empty() || revision == ":" ? ":" + relative : revision + ":" + relative;

  GitCommand cmd = git_command(root, true);
  // --filters applies the path's checkout conversions, such as line endings, so the text matches
  // what a checkout would write.
  for (const char* a : {"cat-file", "--filters"}) cmd.args.push_back(a);
  cmd.args.push_back(object);
  ExecOptions options;
  options.max_stdout = max_blob;
  auto out = exec_git(std::move(cmd), std::move(options));
  if (!out) return out.error();
  // A process killed at the limit has not finished normally, so this must be tested before
  // `success`.
  if (out->stdout_over_limit)
    return make_error(relative + " is larger than " + std::to_string(max_blob >> 20) + " MiB " +
                      (object.front() == ':' ? std::string("in the index") : "at " + revision) + " and is not shown");
  auto kind_of_object = [&] {
    auto kind = run_git_text(root, {"cat-file", "-t", object});
    return kind ? std::string(trim_blanks(*kind)) : std::string();
  };
  if (out->success) {
    ShownFile shown = decode_blob_text(out->stdout_bytes);
    // git prints a folder's raw tree here as well; that is binary, so only binary content
    // pays for the question of what the object is.
    if (shown.binary && kind_of_object() != "blob") return std::optional<ShownFile>();
    return std::optional<ShownFile>(std::move(shown));
  }
  // The failed run alone does not tell why. If the object is a blob, its content exists and git's
  // error is passed on; a missing path or a folder is answered as none.
  auto kind = run_git_text(root, {"cat-file", "-t", object});
  if (kind && trim_blanks(*kind) == "blob") return make_error(failure_text(*out, "cat-file"));
  return std::optional<ShownFile>();
}

}  // namespace ombrix::git
