/*
 * Lists files by giving walk_tree a visitor that appends relative paths to a local vector.
 */
#include "explorer/walk_folder.h"

#include "walk/overrides.h"
#include "walk/walker.h"

namespace ombrix::explorer {

std::vector<std::string> walk_folder(const std::string& root, std::size_t max) {
  walk::Overrides overrides;
  for (auto glob : walk::kFixedExcludes) (void)overrides.add(glob);
  walk::WalkOptions options;
  options.ignore_files = true;
  options.overrides = &overrides;
  std::vector<std::string> files;
  walk::walk_tree(root, options, [&](const walk::WalkEntry& e) {
    // Checked before appending, so a max of 0 collects nothing and a full list ends the walk at
    // the next visited entry.
    if (files.size() >= max) return walk::Visit::Stop;
    if (e.kind == walk::EntryKind::File) files.emplace_back(e.relative);
    return walk::Visit::Continue;
  });
  return files;
}

}  // namespace ombrix::explorer
