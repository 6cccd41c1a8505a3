// A private folder for one command's temporary files (a comparison's index copy, a history
// edit's instruction list): made new by mkdtemp in the system's temporary folder (TMPDIR,
// else /tmp) as ".tmp" and six random letters or digits, mode 0700, so no other local user can
// have made it first or plant a link in it; never an existing folder. The folder and all it
// holds go when the owner drops it, on every path out of the command, failures ignored.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace ombrix::git {

class TempFolder {
 public:
  // The system's error text when the folder cannot be made.
  static Result<TempFolder> create();

  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace ombrix::git
