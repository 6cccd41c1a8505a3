#include "replace/write_atomic.h"

#include "platform/replace_file.h"

namespace ombrix::replace {

Status write_bytes_atomic(const std::string& path, std::string_view bytes, platform::FileOps& ops) {
  std::string target = platform::resolve_save_target(path, ops);
  platform::ReplaceOptions options;
  options.ops = &ops;
  return platform::write_file_atomically(target, bytes, options);
}

}  // namespace ombrix::replace
