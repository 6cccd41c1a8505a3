/*
 * Opens a regular file once and serves positional reads from that descriptor, clipped to the
 * length recorded at open. Short reads and size queries both feed two atomics, a flag that the
 * file shrank and the least size seen, so the const methods can update them without a lock. The
 * flag is never cleared and the least size never rises.
 */
#include "bigfile/base_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ombrix::bigfile {

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

std::string error_text(int err) {
  char buf[256];
  // GNU strerror_r answers a pointer that may or may not be buf.
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return text;
}

Result<std::shared_ptr<const BaseFile>> BaseFile::open(const std::filesystem::path& path,
                                                       const std::string& shown) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return make_error(shown + ": " + error_text(errno));
  // The handle owns fd from here on, so each early return below closes it.
  auto handle = std::make_shared<const FileHandle>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return make_error(error_text(errno));
  if (S_ISDIR(st.st_mode)) return make_error(shown + ": " + error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return make_error(shown + ": not a regular file");
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_shared<const BaseFile>(std::move(handle), static_cast<std::uint64_t>(st.st_size),
                                          static_cast<std::uint64_t>(st.st_dev),
                                          static_cast<std::uint64_t>(st.st_ino));
}

std::size_t BaseFile::read(std::uint64_t offset, void* dst, std::size_t n) const {
  if (offset >= length_) return 0;
  // Compares by subtraction because offset + n could wrap. With length 100, offset 90 and n 50, n
  // becomes 10.
  if (n > length_ - offset) n = static_cast<std::size_t>(length_ - offset);
  auto* out = static_cast<char*>(dst);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd(), out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      // A read error ends the loop with the bytes that arrived so far, without marking the file as
      // shrunk.
      break;
    }
    if (got == 0) {  // end of file: the file is shorter than it was
      shrank_.store(true, std::memory_order_relaxed);
      // Nothing exists at this position, so the file ends here or earlier. If offset itself lies
      // past the new end, this is only an upper bound on the size, which the size query in
      // shrank() can lower.
      seen_size(offset + done);
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::int64_t BaseFile::current_size() const {
  struct stat st;
  if (::fstat(fd(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

Status write_all_fd(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return make_error(error_text(errno));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return {};
}

int BaseFile::open_private() const {
  char name[64];
  // Opening through /proc makes a new open file description on the same inode. A dup would share
  // the file offset and the read-ahead state with the other readers.
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd());
  int own = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (own < 0) return -1;
  struct stat st;
  if (::fstat(own, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != dev_ ||
      static_cast<std::uint64_t>(st.st_ino) != ino_) {
    ::close(own);
    return -1;
  }
  ::posix_fadvise(own, 0, 0, POSIX_FADV_SEQUENTIAL);
  return own;
}

void BaseFile::seen_size(std::uint64_t size) const {
  std::uint64_t least = least_seen_.load(std::memory_order_relaxed);
  // A failed exchange reloads least, so the loop ends once this size is stored or another thread
  // has stored one at least as small.
  while (size < least && !least_seen_.compare_exchange_weak(least, size, std::memory_order_relaxed)) {
  }
}

bool BaseFile::shrank() const {
  std::int64_t now = current_size();
  // A failed size query answers -1 and leaves the earlier verdict standing.
  if (now >= 0 && static_cast<std::uint64_t>(now) < length_) {
    shrank_.store(true, std::memory_order_relaxed);
    seen_size(static_cast<std::uint64_t>(now));
  }
  return shrank_.load(std::memory_order_relaxed);
}

std::uint64_t BaseFile::kept_length() const {
  (void)shrank();
  // least_seen_ starts at UINT64_MAX, so a file never seen shorter gives length_.
  return std::min(length_, least_seen_.load(std::memory_order_relaxed));
}

}  // namespace ombrix::bigfile
