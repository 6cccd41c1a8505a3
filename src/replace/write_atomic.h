// Writing a replaced or restored file: through the one atomic replacement routine, and to a
// symbolic link's final target so that the link itself stays a link.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_ops.h"

namespace ombrix::replace {

// The errors are the replacement routine's texts.
Status write_bytes_atomic(const std::string& path, std::string_view bytes,
                          platform::FileOps& ops = platform::system_file_ops());

}  // namespace ombrix::replace
