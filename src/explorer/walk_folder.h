// The files below a folder for the palette's file list: ignore files honoured, hidden files
// included, links never followed, and ".git", "node_modules" and "target" folders left out at
// any depth whatever the ignore files say.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ombrix::explorer {

inline constexpr std::size_t kDefaultWalkMax = 30000;

// Paths relative to `root` joined by "/", as the system spells them, depth first in the folders' own order, at most
// `max` of them. A missing root answers nothing; a root that is a file answers one "".
std::vector<std::string> walk_folder(const std::string& root, std::size_t max);

}  // namespace ombrix::explorer
