// The folder walker: depth-first through one root, entries of a folder in the order the file
// system lists them, hidden entries included, symbolic links reported but never followed.
// With ignore files on it honours ".ignore" (everywhere) and, inside a git repository,
// ".gitignore", the repository's "info/exclude" and the user's global excludes file, also
// those of the folders above the root. Override globs decide before any ignore file. A folder
// that is left out is not entered. Unreadable folders and ignore files are passed over
// silently.
//
// Precedence, first that decides: the overrides; the ".ignore" files, deepest first; the
// ".gitignore" files of the repository, deepest first; "info/exclude"; the global file.
// Within one file the last matching line decides. The root itself is never filtered.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "walk/overrides.h"

namespace ombrix::walk {

enum class EntryKind { File, Dir, Link, Other };

struct WalkEntry {
  std::string_view path;      // the root as given, then the names below it joined with "/"
  std::string_view relative;  // the names below the root joined with "/"; "" for the root
  EntryKind kind;
  std::size_t depth;          // 0 for the root
};

enum class Visit {
  Continue,
  Skip,  // for a folder: do not enter it
  Stop,  // end the walk
};

struct WalkOptions {
  bool ignore_files = true;
  const Overrides* overrides = nullptr;
  // The folder the override globs are anchored at, as a path text of the same form as the
  // roots (a leading "./" does not count); empty: the root being walked.
  std::string override_root;
};

// Calls `visit` for the root and every admitted entry below it; answers false when a visit
// stopped the walk. A missing root yields nothing; a root that is a file (or a link to one)
// is yielded as a file.
bool walk_tree(std::string_view root, const WalkOptions& options,
               const std::function<Visit(const WalkEntry&)>& visit);

}  // namespace ombrix::walk
