// The temporary file that Replace All writes a document's new text into, and that then
// backs the document until it is saved. It lives in the user's private temporary folder,
// mode 0600; where the file system allows it the file has no name at all (it disappears
// with the program, even after a crash), otherwise it is "ombrix-" + six letters or digits
// (platform/private_file makes it).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bigfile/base_file.h"
#include "common/result.h"

namespace ombrix::bigfile {

// A working copy as the document keeps it.
struct WorkingCopy {
  std::filesystem::path path;  // what the document opens as its base
  bool keep = false;           // not deleted with the document
  bool named = true;           // false: an unnamed file, reached through `handle`
  std::shared_ptr<const FileHandle> handle;  // keeps an unnamed file and its path valid
};

// Deletes the file unless kept (errors ignored); an unnamed one goes with its last handle.
void discard_working_copy(WorkingCopy& copy);

// A new, empty working copy open for writing. `folder` defaults to the private temporary
// folder. Fails with the system's text, or "too many temporary files exist at path
// \"{folder}\"" when 65,536 names were all taken.
Result<WorkingCopy> create_working_copy(const std::filesystem::path& folder = {}, bool allow_unnamed = true);

// Removes named working copies left behind by an earlier run (a crash) that are older
// than `age`. Only regular files of this user named exactly "ombrix-" + 6 letters or digits.
void sweep_stale_working_copies(const std::filesystem::path& folder, std::chrono::seconds age);
// Once per run, in the background: the sweep of the private temporary folder.
void sweep_stale_working_copies_once();

}  // namespace ombrix::bigfile
