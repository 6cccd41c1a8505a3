// Replacing a file so that a reader sees either the old content or the new one, never a
// part: the bytes go to ".ombrix-XXXXXX.tmp" beside the target, are flushed to the disk and
// the temporary file is renamed over the target.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace ombrix::platform {

// Keeps the target's mode (and owner, where allowed) when it exists; a new file gets
// `mode_for_new` (0644 when not given, less the umask). The target's folder must exist.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::optional<mode_t> mode_for_new = std::nullopt);

// The name of a fresh temporary file in `folder`: ".ombrix-" + six letters or digits + ".tmp".
std::filesystem::path temporary_sibling_name(const std::filesystem::path& folder);

}  // namespace ombrix::platform
