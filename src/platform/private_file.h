// A new file that only this user can read or write, for data that is the program's own
// while it runs (a large document's working copy): made through FileOps, so that tests can
// make any of its calls fail.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::platform {

struct PrivateFile {
  int fd = -1;       // open for writing; the caller closes it
  std::string path;  // empty for a file without a name
};

inline constexpr std::size_t kPrivateFileNames = 65536;

// Mode 0600 in `folder`. With `allow_unnamed`, a file without a name (O_TMPFILE) where the
// file system has them: it goes with its last descriptor, even after a crash. Otherwise
// `prefix` + six letters or digits, created exclusively and never through a link, drawn
// again while the name is taken. Errors: "{folder}: {error}" when the unnamed file cannot be
// made for another reason than lacking support, "{path}: {error}", or "too many temporary
// files exist at path \"{folder}\"" once kPrivateFileNames names were all taken.
Result<PrivateFile> create_private_file(FileOps& ops, const std::string& folder, std::string_view prefix,
                                        bool allow_unnamed);

}  // namespace ombrix::platform
