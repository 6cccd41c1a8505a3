// What kind of entry a path names, as the repository probes ask it: a missing or unreadable
// entry is none of these.
#pragma once

#include <sys/stat.h>

#include <string>

namespace ombrix::git {

// A folder, following links.
inline bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A regular file, following links.
inline bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything at all, a dangling link included.
inline bool entry_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace ombrix::git
