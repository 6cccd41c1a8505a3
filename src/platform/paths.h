// Path texts on Linux: "/" separators, case-sensitive, absolute when they begin with "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

// The system's description of an error number, then " (os error N)".
std::string os_error_text(int error_number);

// Removes the Windows extended-length prefix: "\\?\UNC\x" becomes "\\x" and "\\?\x" becomes
// "x"; every other text stays as it is. Linux paths never carry the prefix, but paths that
// came from elsewhere may.
std::string display_path(std::string_view path);

// The absolute path with every link, "." and ".." resolved, or nothing when that fails (for
// instance when the path does not exist).
std::optional<std::string> canonical_path(const std::string& path);

// The last component of a path; "" when it has none ("/", "..", "").
std::string file_name(std::string_view path);

// The path without its last component: "/a" for "/a/b", "/" for "/a", "" for "a" and for "/".
std::string parent_folder(std::string_view path);

// The process's current folder at the time of the call, empty when it cannot be read.
std::string current_folder();

// The path in double quotes, with backslashes, quotes and control characters escaped, for
// error texts that name a file.
std::string quoted_path(std::string_view path);

}  // namespace ombrix::platform
