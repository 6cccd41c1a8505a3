// A file's content at a revision or in the index, decoded as the editor decodes a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ombrix::git {

struct ShownFile {
  std::string text;      // after any byte-order mark, in UTF-8, U+FFFD for malformed input
  bool binary = false;
  std::string encoding;  // the Encoding Standard's name
};

// Blobs past this are answered as too large instead of being read into memory.
inline constexpr std::size_t kMaxShownBlob = std::size_t{256} << 20;

ShownFile decode_blob_text(std::string_view bytes);

// `rev` "" or ":" reads the index; `rel` given is used as it is (with "/" separators),
// otherwise `path` must lie in its repository. None when the path is in no repository or
// does not exist at that revision; a revision beginning with "-" is none too, since git
// would read it as an option.
Result<std::optional<ShownFile>> show_file(const std::string& path, const std::string& rev,
                                           const std::optional<std::string>& rel,
                                           std::size_t max_blob = kMaxShownBlob);

}  // namespace ombrix::git
