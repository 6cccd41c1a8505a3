// Reading a whole file through a FileOps, so that tests can make the read fail.
#pragma once

#include <string>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::replace {

// The file's bytes, or the system's error text.
Result<std::string> read_bytes(platform::FileOps& ops, const std::string& path);

}  // namespace ombrix::replace
