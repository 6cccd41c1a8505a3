#include "replace/read_bytes.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/paths.h"

namespace ombrix::replace {

Result<std::string> read_bytes(platform::FileOps& ops, const std::string& path) {
  int fd = -1;
  if (int e = ops.open(path, O_RDONLY | O_CLOEXEC, 0, fd)) return make_error(platform::os_error_text(e));
  std::string bytes;
  char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    int e = ops.pread(fd, buffer, sizeof buffer, offset, got);
    if (e == EINTR) continue;
    if (e) {
      ops.close(fd);
      return make_error(platform::os_error_text(e));
    }
    if (got == 0) break;
    bytes.append(buffer, got);
    offset += static_cast<off_t>(got);
  }
  ops.close(fd);
  return bytes;
}

}  // namespace ombrix::replace
