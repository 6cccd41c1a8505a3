/*
 * Tries a nameless file first when the caller allows it, then falls back to random names until one
 * can be created; on success the caller owns the open descriptor.
 */
#include "platform/private_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/paths.h"

namespace ombrix::platform {

Result<PrivateFile> create_private_file(FileOps& ops, const std::string& folder, std::string_view prefix,
                                        bool allow_unnamed) {
  if (allow_unnamed) {
    int fd = -1;
    int e = ops.open_unnamed(folder, fd);
    if (e == 0) return PrivateFile{fd, {}};
    // A missing folder is named by the attempt below, with the path it tried.
    if (e != EOPNOTSUPP && e != ENOENT) return make_error(folder + ": " + os_error_text(e));
  }
  std::string base = folder;
  // An empty folder gets no slash, so the path stays relative instead of pointing into the root;
  // "tmp" becomes "tmp/".
  if (!base.empty() && base.back() != '/') base.push_back('/');
  for (std::size_t attempt = 0; attempt < kPrivateFileNames; ++attempt) {
    std::string path = base + std::string(prefix) + ops.random_name_part(6);
    int fd = -1;
    int e = ops.open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, fd);
    if (e == 0) return PrivateFile{fd, std::move(path)};
    // Only a taken name earns another draw; an error such as a missing folder would just repeat.
    if (e != EEXIST) return make_error(path + ": " + os_error_text(e));
  }
  return make_error("too many temporary files exist at path \"" + folder + "\"");
}

}  // namespace ombrix::platform
