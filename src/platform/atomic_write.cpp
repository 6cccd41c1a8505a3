/*
 * Writes the bytes to a randomly named temporary file, gives it the target's owner and mode,
 * flushes it and only then renames it over the target. Until the rename the target is untouched,
 * and each error return after the temporary file is created removes that file first.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ombrix::platform {
namespace {

std::string errno_text(const std::filesystem::path& path, int err) {
  return path.string() + ": " + std::strerror(err);
}

}  // namespace

std::filesystem::path temporary_sibling_name(const std::filesystem::path& folder) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".ombrix-";
  // sizeof counts the closing zero of the string, so the bound is 36 and the index runs from 0 to
  // 35.
  for (int i = 0; i < 6; ++i) name += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  name += ".tmp";
  return folder / name;
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::optional<mode_t> mode_for_new) {
  // Must come before the first random name; it returns 1 when already initialised, so only a
  // negative result is a failure.
  if (sodium_init() < 0) return make_error("the random number source is not available");
  // The temporary file shares the target's folder because rename cannot cross file systems.
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  const mode_t mode = exists ? (existing.st_mode & 07777) : mode_for_new.value_or(0644);

  std::filesystem::path temp;
  int fd = -1;
  // O_EXCL refuses a name already in use; only that case earns another name, up to 16 times.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temporary_sibling_name(folder);
    // A new file takes its mode through the umask, as any file the user creates.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : mode);
    if (fd < 0 && errno != EEXIST) return make_error(errno_text(temp, errno));
  }
  if (fd < 0) return make_error(errno_text(temp, EEXIST));

  // Takes the error by value, since close and unlink may overwrite errno.
  auto fail = [&](int err) -> Status {
    ::close(fd);
    ::unlink(temp.c_str());
    return make_error(errno_text(temp, err));
  };

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    // A write may take only part of the bytes; the loop goes on from there.
    left -= static_cast<std::size_t>(n);
  }
  if (exists) {
    // Only root may give a file away; for everyone else the file already has the right owner.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) return fail(errno);
  }
  // Follows fchown, which can clear the set-user-ID and set-group-ID bits. It also replaces the
  // 0600 that kept the unfinished copy private.
  if (exists && ::fchmod(fd, mode) != 0) return fail(errno);
  // Without this flush a crash could leave the new name on incomplete content.
  if (::fsync(fd) != 0) return fail(errno);
  // `fail` is not used here, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return make_error(errno_text(temp, err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return make_error(errno_text(target, err));
  }
  // The rename itself is only durable once the folder is flushed too.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace ombrix::platform
