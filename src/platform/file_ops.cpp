/*
 * Forwards file operations to the Linux system calls and turns their -1-and-errno answers into a
 * returned 0 or error number, with results such as descriptors and byte counts passed back through
 * reference parameters. open_unnamed and link_unnamed work as a pair: the first makes a file
 * without a name, the second gives it one through /proc. The operations hold no state, so
 * system_file_ops shares one instance; process_umask keeps the mask it read the first time.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace ombrix::platform {
namespace {

// Must wrap the system call directly, because another library call in between could overwrite
// errno.
int error_of(long result) { return result < 0 ? errno : 0; }

mode_t read_umask() {
  // /proc gives the mask without the race of setting and restoring it while threads run.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      unsigned value = 0;
      // For a line of "Umask:", a tab and "0022", the scan starts after the colon, skips the tab
      // and reads the digits as octal, giving 022.
      if (std::sscanf(line.c_str() + 6, "%o", &value) == 1) return static_cast<mode_t>(value & 0777);
    }
  }
  return 022;
}

}  // namespace

int FileOps::open(const std::string& path, int flags, mode_t mode, int& fd) {
  do fd = ::open(path.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : 0;
}

int FileOps::open_unnamed(const std::string& folder, int& fd) {
  // Naming it later goes through /proc; without /proc the file could never get a name.
  if (::access("/proc/self/fd", X_OK) != 0) return EOPNOTSUPP;
  do fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return 0;
  // Kernels and file systems without O_TMPFILE answer these.
  if (errno == EISDIR || errno == EINVAL) return EOPNOTSUPP;
  return errno;
}

int FileOps::link_unnamed(int fd, const std::string& path) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  // The /proc entry is itself a symbolic link; AT_SYMLINK_FOLLOW makes linkat name the open file
  // behind it instead of that link.
  return error_of(::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW));
}

int FileOps::link(const std::string& from, const std::string& to) {
  return error_of(::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW));
}

int FileOps::write(int fd, const void* data, std::size_t n, std::size_t& written) {
  ssize_t r = ::write(fd, data, n);
  // A result of -1 becomes a count of 0; cast straight to size_t it would be a huge number.
  written = r > 0 ? static_cast<std::size_t>(r) : 0;
  return error_of(r);
}

int FileOps::pwrite(int fd, const void* data, std::size_t n, off_t offset, std::size_t& written) {
  ssize_t r = ::pwrite(fd, data, n, offset);
  written = r > 0 ? static_cast<std::size_t>(r) : 0;
  return error_of(r);
}

int FileOps::pread(int fd, void* data, std::size_t n, off_t offset, std::size_t& got) {
  ssize_t r = ::pread(fd, data, n, offset);
  got = r > 0 ? static_cast<std::size_t>(r) : 0;
  return error_of(r);
}

int FileOps::fsync(int fd) { return error_of(::fsync(fd)); }

int FileOps::close(int fd) {
  // On Linux the descriptor is gone even when close reports an error; never retry it.
  int r = ::close(fd);
  // An interrupted close counts as success, since the descriptor must not be used again either
  // way.
  return r < 0 && errno != EINTR ? errno : 0;
}

int FileOps::fchmod(int fd, mode_t mode) { return error_of(::fchmod(fd, mode)); }
int FileOps::fchown(int fd, uid_t uid, gid_t gid) { return error_of(::fchown(fd, uid, gid)); }
int FileOps::ftruncate(int fd, off_t length) { return error_of(::ftruncate(fd, length)); }
int FileOps::fstat(int fd, struct stat& st) { return error_of(::fstat(fd, &st)); }
int FileOps::rename(const std::string& from, const std::string& to) {
  return error_of(::rename(from.c_str(), to.c_str()));
}
int FileOps::rename_noreplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  // lstat rather than stat, so that a symbolic link whose target is gone still counts as an
  // existing name.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return error_of(::rename(from.c_str(), to.c_str()));
}
int FileOps::unlink(const std::string& path) { return error_of(::unlink(path.c_str())); }
int FileOps::mkdir(const std::string& path, mode_t mode) { return error_of(::mkdir(path.c_str(), mode)); }
int FileOps::stat(const std::string& path, struct stat& st) { return error_of(::stat(path.c_str(), &st)); }
int FileOps::lstat(const std::string& path, struct stat& st) { return error_of(::lstat(path.c_str(), &st)); }

int FileOps::readlink(const std::string& path, std::string& target) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    // readlink cuts silently and adds no zero, so a full buffer may hold a cut text: a 256-byte
    // target fills the first buffer, is read again with room for 512 and is then accepted.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      target = std::move(buf);
      return 0;
    }
    buf.resize(buf.size() * 2);  // possibly cut: read again with more room
  }
}

int FileOps::symlink(const std::string& target, const std::string& path) {
  return error_of(::symlink(target.c_str(), path.c_str()));
}

int FileOps::access_writable(const std::string& path) {
  return error_of(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS));
}

int FileOps::fsync_folder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The error is taken before close runs, which could change errno.
  int r = error_of(::fsync(fd));
  ::close(fd);
  return r;
}

std::string FileOps::random_name_part(std::size_t length) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < length) {
    unsigned char bytes[16];
    ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
    // Should the kernel give no bytes, random_device fills the whole buffer, so the loop still
    // moves on.
    if (got <= 0) {
      std::random_device device;
      for (auto& b : bytes) b = static_cast<unsigned char>(device());
      got = sizeof bytes;
    }
    // A byte of 247 gives 247 % 62 = 61, the last character '9'; 250 is dropped, so a round may
    // add fewer than 16 characters and the outer loop draws again.
    for (ssize_t i = 0; i < got && out.size() < length; ++i)
      if (bytes[i] < 248) out += kChars[bytes[i] % 62];  // 248 = 4 * 62: no letter is likelier
  }
  return out;
}

FileOps& system_file_ops() {
  static FileOps ops;
  return ops;
}

mode_t process_umask() {
  static const mode_t mask = read_umask();
  return mask;
}

}  // namespace ombrix::platform
