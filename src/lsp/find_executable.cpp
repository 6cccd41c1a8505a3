/*
 * Resolves a command to a runnable file by building candidate paths and testing each with stat and
 * access. A command holding "/" gives one candidate; any other name is joined to the folders in
 * search order, and the first program wins. The environment is read afresh on each look-up, so
 * nothing is cached between calls.
 */
#include "lsp/find_executable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "text/white_space.h"

namespace ombrix::lsp {
namespace {

// An empty folder gives the bare name, without a leading "/".
std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::vector<std::string> search_folders() {
  std::vector<std::string> folders;
  if (auto path = env_value("PATH")) {
    std::string_view rest = *path;
    for (;;) {
      const auto colon = rest.find(':');
      // When no colon is left, substr takes the whole rest, so the last entry is kept too:
      // "/a::/b" gives "/a" and "/b".
      if (const auto entry = rest.substr(0, colon); !entry.empty()) folders.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  const auto home = env_value("HOME");
  if (home) folders.push_back(join(*home, ".local/bin"));
  if (auto prefix = env_value("NPM_CONFIG_PREFIX")) folders.push_back(join(*prefix, "bin"));
  if (home) {
    folders.push_back(join(*home, ".npm-global/bin"));
    folders.push_back(join(*home, ".cargo/bin"));
  }
  // GOPATH may itself be a list; its first entry is used, so "/g1:/g2" gives "/g1/bin".
  if (auto gopath = env_value("GOPATH")) folders.push_back(join(gopath->substr(0, gopath->find(':')), "bin"));
  else if (home) folders.push_back(join(*home, "go/bin"));
  if (home) folders.push_back(join(*home, ".dotnet/tools"));
  return folders;
}

}  // namespace

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  // An empty HOME taken as set would turn the per-user folders into paths relative to the current
  // folder.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_program(const std::string& path) {
  struct stat st {};
  // The regular-file test is needed because X_OK also succeeds on a folder that may be searched.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_executable(const std::string& given, const std::string& base) {
  // White space goes before the quotes, so blanks inside the quotes stay part of the name.
  std::string_view name = text::trim_white_space(given);
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    const std::string path = name.front() == '/' || base.empty() ? std::string(name) : join(base, name);
    if (is_program(path)) return path;
    return std::nullopt;
  }
  for (const auto& folder : search_folders()) {
    std::string candidate = join(folder, name);
    if (is_program(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ombrix::lsp
