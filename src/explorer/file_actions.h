// The Explorer's single-entry file commands: make a folder or a new empty file, rename or move one entry, delete
// one file, move one entry to the Trash. Every effect goes through platform::FileOps, so tests
// can make any one call fail. A rename never replaces an entry that already exists.
#pragma once

#include <string>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::explorer {

// Creates the folder and every missing parent; an existing folder is success. Errors are the
// system error text alone.
Status create_dir(const std::string& path, platform::FileOps& ops = platform::system_file_ops());

// Creates a new empty file; an entry already there is refused ("File exists"), never
// replaced. Errors are the system error text alone.
Status create_file(const std::string& path, platform::FileOps& ops = platform::system_file_ops());

// Renames `from` to `to` on one file system. An existing `to` is refused ("File exists")
// unless it is `from` itself under another spelling (a case-only rename on a file system
// that ignores case). Errors read "cannot rename {from} to {to}: {system error text}".
Status rename_entry(const std::string& from, const std::string& to,
                    platform::FileOps& ops = platform::system_file_ops());

// Deletes one file or link (never a link's target); a folder, or a link to one, is refused
// with "{path} is a folder; only a file can be deleted this way."
Status delete_file(const std::string& path, platform::FileOps& ops = platform::system_file_ops());

// Moves one entry to the Trash (a link goes itself). Relative paths are taken from the
// current folder; the parent folder is resolved, the last component kept as given.
Status trash_entry(const std::string& path);

}  // namespace ombrix::explorer
