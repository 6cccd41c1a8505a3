/*
 * Walks from a file's folder towards "/" and returns the first folder that holds a marker. Paths
 * are compared by path_key, so a trailing slash makes no difference, while the answer keeps the
 * spelling the walk had. The home folder and the fallback, when it contains the file, decide where
 * the walk skips a check or ends early. With "package.json" in /w/app, the file /w/app/src/a.ts
 * gives /w/app.
 */
#include "lsp/find_root.h"

#include <dirent.h>
#include <sys/stat.h>

#include "lsp/find_executable.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace ombrix::lsp {
namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_nocase(const std::string& name, const std::string& tail) {
  if (tail.size() > name.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (lower_ascii(name[name.size() - tail.size() + i]) != lower_ascii(tail[i])) return false;
  return true;
}

// A folder that cannot be opened counts as having no match.
bool folder_has_entry_ending(const std::string& folder, const std::string& tail) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // The marker "*" leaves an empty tail that matches any name; without this skip even an empty
    // folder would match.
    if (name == "." || name == "..") continue;
    if (ends_with_nocase(name, tail)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Folders count as well, but a link whose target is gone does not, since stat follows links.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool holds_marker(const std::string& folder, const std::string& marker) {
  if (!marker.empty() && marker.front() == '*') return folder_has_entry_ending(folder, marker.substr(1));
  return exists(folder == "/" ? "/" + marker : folder + "/" + marker);
}

// The folder above, or none for "/" and for a path without one.
std::optional<std::string> parent_of(const std::string& folder) {
  if (folder.empty() || path_key(folder).empty()) return std::nullopt;
  std::string parent = platform::parent_folder(path_key(folder));
  if (parent.empty()) return std::nullopt;
  return parent;
}

}  // namespace

std::string path_key(const std::string& path) {
  std::string key = path;
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

std::string find_project_root(const std::string& file, const std::vector<std::string>& markers,
                              const std::optional<std::string>& fallback) {
  std::string dir = platform::parent_folder(file);
  if (dir.empty()) dir = file;
  const std::optional<std::string> home = [] () -> std::optional<std::string> {
    if (auto h = env_value("HOME")) return path_key(*h);
    return std::nullopt;
  }();
  const std::string dir_key = path_key(dir);
  const std::optional<std::string> fallback_key = fallback ? std::optional(path_key(*fallback)) : std::nullopt;
  // The added "/" keeps /a/bc from counting as inside /a/b. A fallback of "/" has the empty key,
  // so it covers any absolute path.
  const bool covered = fallback_key && (dir_key == *fallback_key || dir_key.rfind(*fallback_key + "/", 0) == 0);

  // Call this only when covered is true: it reads fallback_key and fallback unchecked.
  auto stopped_by_fallback = [&]() -> std::string {
    if (fallback_key->empty() || (home && *fallback_key == *home)) return dir;
    return *fallback;
  };

  std::string cur = dir;
  for (;;) {
    const auto parent = parent_of(cur);
    // Tested before the markers, so "/" ends the walk without being searched.
    if (!parent) return covered ? stopped_by_fallback() : dir;
    const std::string key = path_key(cur);
    if (home && key == *home) {
      // A covering fallback not met by now is the home folder or lies above it, so going on could
      // not find a better root inside it. Without one, the walk passes home and continues upwards.
      if (covered) return stopped_by_fallback();
    } else {
      // Markers come before the fallback test, so one in the fallback folder itself still counts.
      // A nearer folder beats a farther one, whatever the order of the markers.
      for (const auto& marker : markers)
        if (holds_marker(key, marker)) return cur;
      if (covered && key == *fallback_key) return stopped_by_fallback();
    }
    cur = *parent;
  }
}

}  // namespace ombrix::lsp
