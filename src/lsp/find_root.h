// The project root that a language server is given for a document: the nearest folder above
// it that holds one of the server's root markers, with the open folder as the fallback.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ombrix::lsp {

// The comparison key of a path: the path without its trailing slashes (paths compare
// exactly on Linux).
std::string path_key(const std::string& path);

// The walk starts at the file's folder and goes up. The home folder ($HOME) and "/" are
// never checked. A marker "*x" matches an entry whose name ends in x (ASCII letters without
// case); any other marker matches when that entry exists. A fallback that holds the file
// stops the walk there (answering the fallback, or the file's folder when the fallback is
// "/" or the home folder); without a hit the file's own folder is the answer.
std::string find_project_root(const std::string& file, const std::vector<std::string>& markers,
                              const std::optional<std::string>& fallback);

}  // namespace ombrix::lsp
