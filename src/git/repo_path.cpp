/*
 * Relates absolute paths to a repository root by comparing text first, with a normalized path as
 * the second try, and joins the two parts back together.
 */
#include "git/repo_path.h"

#include "files/file_stat.h"

namespace ombrix::git {
namespace {

std::string_view without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string repo_path_to_abs(std::string_view root, std::string_view rel) {
  std::string out(root);
  if (out.empty() || out.back() != '/') out += '/';
  out += rel;
  return out;
}

std::optional<std::string> relative_by_prefix(std::string_view root, std::string_view path) {
  // A root of "/" becomes empty here, so "/a" matches at index 0 and yields "a"; with the slash
  // kept, the separator test below would look at 'a' and refuse the path.
  root = without_trailing_slashes(root);
  path = without_trailing_slashes(path);
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return std::nullopt;
  if (path.size() == root.size()) return std::string();
  if (path[root.size()] != '/') return std::nullopt;  // "/w/repo" does not hold "/w/repo2/a"
  std::size_t i = root.size();
  while (i < path.size() && path[i] == '/') ++i;
  return std::string(path.substr(i));
}

Result<std::string> repo_relative_path(const std::string& root, const std::string& path) {
  if (auto rel = relative_by_prefix(root, path)) return std::move(*rel);
  if (auto rel = relative_by_prefix(root, files::fs_normalize_path(path))) return std::move(*rel);
  return make_error(path + " is not inside the repository " + root);
}

}  // namespace ombrix::git
