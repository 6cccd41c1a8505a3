#include "replace/read_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/paths.h"

namespace ombrix::replace {

Result<std::string> read_bytes(platform::FileOps& ops, const std::string& path, std::uint64_t limit,
                               const std::string& too_large) {
  int fd = -1;
  // O_NONBLOCK: a FIFO put where the file was opens at once and is refused below.
  if (int e = ops.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0, fd))
    return make_error(platform::os_error_text(e));
  struct stat st {};
  if (int e = ops.fstat(fd, st)) {
    ops.close(fd);
    return make_error(platform::os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ops.close(fd);
    return make_error(kNotRegularText);
  }
  std::string bytes;
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= limit)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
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
    if (got > limit - bytes.size()) {  // it grew past the limit since it was looked at
      ops.close(fd);
      return make_error(too_large);
    }
    bytes.append(buffer, got);
    offset += static_cast<off_t>(got);
  }
  ops.close(fd);
  return bytes;
}

}  // namespace ombrix::replace
