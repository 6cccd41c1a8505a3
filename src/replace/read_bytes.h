// Reading a whole file through a FileOps, so that tests can make the read fail.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::replace {

inline constexpr const char* kNotRegularText = "not a regular file; file left unchanged";

// The bytes of a regular file, or the system's error text. A pipe, a device or a folder is
// refused with kNotRegularText without waiting on it or reading from it (a FIFO's open would
// wait for a writer, /dev/zero never ends), and a file that holds more than `limit` bytes by
// the time it is read answers `too_large`.
Result<std::string> read_bytes(platform::FileOps& ops, const std::string& path,
                               std::uint64_t limit = std::numeric_limits<std::uint64_t>::max(),
                               const std::string& too_large = "file too large");

}  // namespace ombrix::replace
