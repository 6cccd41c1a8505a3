// Test and benchmark helpers: a private scratch folder removed afterwards, files in it, and
// environment variables set for the length of one test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix::testing {

// A fresh folder under the temporary folder ($TMPDIR or /tmp), removed with everything in it
// when the object goes, even where a test took its permissions away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes `bytes` to `name` in the folder and answers its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);
// Creates or truncates the file.
void write_file(const std::filesystem::path& p, std::string_view bytes);

// Names in a folder that look like our temporary files (".ombrix-...").
std::vector<std::string> temp_files_in(const std::filesystem::path& folder);

}  // namespace ombrix::testing
