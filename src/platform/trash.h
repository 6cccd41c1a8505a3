// Moving files to the user's Trash the way freedesktop.org desktops lay it out: the home
// Trash ($XDG_DATA_HOME/Trash) for files on its file system, else the Trash at the top of
// the file's own mount ($topdir/.Trash/$uid, then $topdir/.Trash-$uid). Each item is moved
// by rename with its ".trashinfo" beside it, so it can be restored; when no Trash can take
// an item, the move fails and the item stays where it is. Nothing is ever deleted here.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::platform {

// Moves the items (absolute paths; a link goes itself, not its target) in order. The first
// failure ends the operation with "Could not move {path} to the Trash: {reason}"; the items
// before it are in the Trash.
Status move_to_trash(const std::vector<std::string>& paths);

}  // namespace ombrix::platform
