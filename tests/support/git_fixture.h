// Temporary git repositories for tests and benchmarks. A GitSandbox gives the process its
// own HOME, XDG folders and global git configuration (identity set, "main" as the first
// branch, no system configuration), so nothing of the machine's user leaks in and every
// repository below it behaves the same everywhere. TempRepo drives the real `git` in one
// repository and fails loudly (std::runtime_error with git's text) when a step fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

namespace ombrix::testing {

class GitSandbox {
 public:
  GitSandbox();
  GitSandbox(const GitSandbox&) = delete;
  GitSandbox& operator=(const GitSandbox&) = delete;

  // The canonical scratch folder (repositories go below it).
  const std::filesystem::path& path() const { return root_; }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path global_config() const { return home_ / ".gitconfig"; }
  // $XDG_DATA_HOME/Trash.
  std::filesystem::path trash() const { return home_ / ".local/share/Trash"; }
  ScopedEnv& env() { return env_; }

 private:
  ScratchDir dir_;
  std::filesystem::path root_;
  std::filesystem::path home_;
  ScopedEnv env_;
};

struct GitRun {
  bool ok = false;
  std::string out;
  std::string err;
};

class TempRepo {
 public:
  // A repository in `folder` (created), made with `git init` unless `init` is false.
  explicit TempRepo(const std::filesystem::path& folder, bool init = true);

  const std::string& root() const { return root_; }
  // The absolute path of a repository-relative path.
  std::string path(std::string_view rel) const;

  void write(std::string_view rel, std::string_view bytes) const;  // folders made as needed
  std::string read(std::string_view rel) const;
  bool exists(std::string_view rel) const;
  void remove(std::string_view rel) const;

  GitRun try_git(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt) const;
  // Standard output of a git run that must succeed.
  std::string git(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt) const;
  // Stages everything and commits; answers the new full commit id.
  std::string commit_all(const std::string& message) const;
  std::string head() const;  // full id of HEAD
  // `status --porcelain=v1 -z` with the NULs as "|": a compact picture of index and tree.
  std::string short_status() const;
  // The index's content of a path ("" when absent).
  std::string staged(std::string_view rel) const;

 private:
  std::string root_;
};

}  // namespace ombrix::testing
