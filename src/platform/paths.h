// Path texts on Linux: "/" separators, case-sensitive, absolute when they begin with "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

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

// The wire form of a path. Linux names are bytes, while the page and JSON carry UTF-8 text,
// so a name that is not UTF-8 cannot cross as it is, and repairing it (each bad byte shown as
// U+FFFD) would give "a\xFF" and a real "a\u{FFFD}" one spelling: a command on one of them
// would act on the other. Every path the back end hands out is therefore in this form, and
// every path it is given is read back from it:
// - well-formed UTF-8 stays as it is, so that every ordinary name reads as itself;
// - each byte that is not part of a well-formed sequence becomes one private-use character,
//   U+EF00 plus the byte (U+EF80..U+EFFF; the same range MirBSD uses for raw bytes);
// - so that the form stays reversible, a well-formed U+EF80..U+EFFF in a name is written the
//   same way, byte by byte.
// Reading maps each U+EF80..U+EFFF back to its byte and refuses U+0000, which the system's
// calls take as the end of the path. Splitting at "/" commutes with both directions, so the
// page may join and split wire paths as it does any other.
inline constexpr char32_t kRawByteBase = 0xEF00;
inline constexpr std::string_view kPathNulError = "a path may not contain a NUL character";

// The wire form of a path or name as the system spells it; valid UTF-8.
std::string path_to_wire(std::string_view bytes);
void append_path_to_wire(std::string& out, std::string_view bytes);
// The system's spelling of a wire path; fails with kPathNulError for a text holding U+0000.
Result<std::string> path_from_wire(std::string_view text);

}  // namespace ombrix::platform
