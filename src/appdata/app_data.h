// The interface's own files in the per-user application data folder: settings, session,
// trusted folders and the like. The page names a file; the name can only ever reach a file
// directly inside the folder. The folder and everything written into it is private to the
// user (0700 and 0600): the session holds unsaved document text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::appdata {

inline constexpr const char* kInvalidName = "invalid app data file name";

// Accepts a plain file name: not empty, not ".", no "/", "\" or ":", no control character
// (a NUL would cut the name short at the system call), and no ".." anywhere.
Status check_app_data_name(std::string_view name);

// The folder below `roaming`, created with every missing parent when it is not there.
// A folder that others may read or enter is closed to them when it is ours.
Result<std::filesystem::path> app_data_dir(const std::filesystem::path& roaming);

// A file of the folder that is a symbolic link is neither read nor written: the settings and
// the list of trusted folders would then come from (or the session's unsaved text go to) a
// file outside the private folder. The error is "{path}: {kLinkRefused}".
inline constexpr const char* kLinkRefused = "an app data file may not be a symbolic link";

// The UTF-8 text of the named file, nothing when it does not exist. Errors are the path, a
// colon and the system's text (a folder of that name, no access, bytes that are not UTF-8).
Result<std::optional<std::string>> app_read(const std::filesystem::path& roaming, std::string_view name);

// Replaces the named file with the text (UTF-8, no byte-order mark) in one step; a failure
// leaves the previous file as it was. A link of that name is refused and left as it is. `recovery` is where the in-place fallback of the text
// writer keeps a copy it could not put back.
Status app_write(const std::filesystem::path& roaming, std::string_view name, std::string_view content,
                 const std::filesystem::path& recovery);

}  // namespace ombrix::appdata
