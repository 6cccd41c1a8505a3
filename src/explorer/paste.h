// Pasting files and folders into a folder, as a file manager does: copies take "{stem} - Copy"
// names and moves "{stem} ({n})" names when the name is taken; a folder never lands inside
// itself; a move that cannot rename falls back to a copy and a removal. Targets are always
// created new (exclusive creation, no-replace renames), so nothing that exists is overwritten.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::explorer {

struct PasteResult {
  std::string from;               // the source as given
  std::optional<std::string> to;  // where the entry now is, as the system spells it; empty on
                                  // failure and for a no-op move
  std::optional<std::string> error;
};

// One result per source, in order; one source's failure never stops the others.
std::vector<PasteResult> paste_files(const std::vector<std::string>& sources, const std::string& dest, bool move,
                                     platform::FileOps& ops = platform::system_file_ops());

// Whether two paths name the same place: both resolved when they exist, compared exactly
// (case-sensitive), trailing "/" ignored.
bool same_path(const std::string& a, const std::string& b);

// The candidate name number `attempt` (0 first) for `name` in a folder where it is taken.
std::string paste_candidate(const std::string& name, bool is_dir, bool move, unsigned attempt);

// Copies a file (a file link's content) or a folder tree to `dst`, which must not exist.
// Links inside the tree, and a pasted link that cannot be followed, are copied as links.
// Answers the system error text of the first failure; what was copied before it stays.
Status copy_tree(const std::string& src, const std::string& dst, platform::FileOps& ops = platform::system_file_ops());

}  // namespace ombrix::explorer
