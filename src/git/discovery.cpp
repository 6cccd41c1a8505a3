/*
 * Finds the repository around a path, either by asking git or by looking for its files while
 * climbing the folders. find_repo_root and find_root_on_disk both start at the nearest folder that
 * exists, so the path itself may be missing or a file. init_repository relies on find_repo_root to
 * refuse a folder already in a repository.
 */
#include "git/discovery.h"

#include <filesystem>

#include "common/trim.h"
#include "files/file_stat.h"
#include "git/entries.h"
#include "git/runner.h"
#include "platform/paths.h"
#include "text/utf8.h"

namespace ombrix::git {
namespace {

std::string child(const std::string& folder, const char* name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

// "fatal: detected dubious ownership in repository at '/srv/x'": the quoted path.
std::optional<std::string> refused_repository(const std::string& message) {
  const std::string marker = "repository at '";
  auto at = message.find(marker);
  if (at == std::string::npos) return std::nullopt;
  auto start = at + marker.size();
  auto end = message.find('\'', start);
  if (end == std::string::npos) return std::nullopt;
  // Trailing slashes are cut next, so "/srv/x/" gives "/srv/x" and "/" gives an empty path, which
  // find_repo_root tests for.
  std::string path = message.substr(start, end - start);
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> nearest_existing_folder(const std::string& path) {
  std::string p = path;
  while (!p.empty()) {
    if (is_folder(p)) return p;
    std::string parent = platform::parent_folder(p);
    // A root that is its own parent ends the climb; without this test the loop would not end when
    // that root is no folder.
    if (parent == p) break;
    p = parent;
  }
  return std::nullopt;
}

Result<std::optional<std::string>> find_repo_root(const std::string& path) {
  auto folder = nearest_existing_folder(path);
  if (!folder) return std::optional<std::string>();
  auto out = run_git_text(*folder, {"rev-parse", "--show-toplevel"});
  if (out) {
    std::string top(trim_blanks(*out));
    if (top.empty()) return std::optional<std::string>();
    return std::optional<std::string>(files::fs_normalize_path(top));
  }
  if (out.message().find("dubious ownership") != std::string::npos) {
    // A refusal of the file-system root itself, where every look-up ends, says nothing
    // about the folder asked for.
    auto refused = refused_repository(out.message());
    if (refused && refused->empty()) return std::optional<std::string>();
    return out.error();
  }
  // Other failures count as no repository, so a caller cannot tell a missing git from a folder
  // outside one.
  return std::optional<std::string>();
}

std::optional<std::string> find_root_on_disk(const std::string& path) {
  auto folder = nearest_existing_folder(path);
  if (!folder) return std::nullopt;
  std::string p = *folder;
  for (;;) {
    bool bare = is_regular_file(child(p, "HEAD")) && is_folder(child(p, "objects")) && is_folder(child(p, "refs"));
    // ".git" may be a file, as in linked worktrees and submodules, so any kind of entry counts.
    if (entry_exists(child(p, ".git")) || bare) return files::fs_normalize_path(p);
    std::string parent = platform::parent_folder(p);
    if (parent.empty() || parent == p) return std::nullopt;
    p = parent;
  }
}

std::optional<std::string> git_version() {
  std::error_code ec;
  // The version query needs no repository, just a folder to run in. With the error code, a failed
  // lookup of the temporary folder does not throw but falls back to "/tmp".
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp.empty()) temp = "/tmp";
  GitCommand cmd = git_command(temp, true);
  cmd.args.push_back("--version");
  auto out = exec_git(std::move(cmd));
  if (!out || !out->success) return std::nullopt;
  return std::string(trim_blanks(text::to_valid_utf8(out->stdout_bytes)));
}

Status init_repository(const std::string& path) {
  // This test comes first because find_repo_root would climb from a missing path to a folder above
  // it and not report it missing.
  if (!is_folder(path)) return make_error(path + " is not a folder");
  auto root = find_repo_root(path);
  if (!root) return root.error();
  if (*root) return make_error(path + " is already in the git repository " + **root);
  auto out = run_git(path, false, {"init"});
  if (!out) return out.error();
  return {};
}

}  // namespace ombrix::git
