// The base file of a large document, read with positional reads on one shared descriptor.
//
// The document is never memory-mapped: on Linux another program may truncate a file while
// it is mapped (log rotation with copytruncate does exactly that), and touching a mapped
// page past the new end kills the process with SIGBUS. A positional read of a shrunken file
// simply comes back short, so every reader treats missing bytes as absent instead.
// The descriptor keeps the opened file alive when it is renamed over or deleted, which is
// what a mapping would do too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace ombrix::bigfile {

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The system's text for an errno value.
std::string error_text(int err);

// Writes every byte to fd, retrying interrupted and short writes; the system's text on failure.
Status write_all_fd(int fd, const char* p, std::size_t n);

class BaseFile {
 public:
  // Opens a regular file for reading without blocking on FIFOs or devices. Failures:
  // "{shown}: {error}" when the file cannot be opened or is not a regular file (a folder
  // gives the system's "Is a directory"), the system's text alone when its metadata cannot
  // be read.
  static Result<std::shared_ptr<const BaseFile>> open(const std::filesystem::path& path,
                                                      const std::string& shown);

  BaseFile(std::shared_ptr<const FileHandle> handle, std::uint64_t length, std::uint64_t dev,
           std::uint64_t ino)
      : handle_(std::move(handle)), length_(length), dev_(dev), ino_(ino) {}

  // The file's length when it was opened: the document's `base_len`.
  std::uint64_t length() const { return length_; }
  int fd() const { return handle_->fd(); }
  std::uint64_t device() const { return dev_; }
  std::uint64_t inode() const { return ino_; }

  // Reads bytes [offset, offset + n) clipped to `length()` into dst, retrying short and
  // interrupted reads. Answers how many bytes arrived: fewer than asked when the file
  // shrank under the document or a read failed.
  std::size_t read(std::uint64_t offset, void* dst, std::size_t n) const;

  // A descriptor of its own on the same open file (so its sequential read-ahead does not
  // disturb other readers, and a file renamed over the path is never read by mistake), set
  // to read sequentially; -1 when none can be had. The caller closes it.
  int open_private() const;

  // The file's size on disk now (it may have changed since it was opened); -1 on failure.
  std::int64_t current_size() const;

  // The file on disk is now shorter than `length()`: some of the document's bytes are gone
  // (another program truncated it). Seen by a short read or by asking the system; once
  // seen it stays so, even if the file grows again, since its content is no longer ours.
  bool shrank() const;

  // How many of the first bytes are still the document's: the shortest the file was seen
  // to be, at most `length()`. Asks the system first, as shrank() does.
  std::uint64_t kept_length() const;

  // A view of the same open file with another length (the file grew).
  std::shared_ptr<const BaseFile> with_length(std::uint64_t length) const {
    return std::make_shared<BaseFile>(handle_, length, dev_, ino_);
  }

 private:
  std::shared_ptr<const FileHandle> handle_;
  std::uint64_t length_;
  std::uint64_t dev_;
  std::uint64_t ino_;
  mutable std::atomic<bool> shrank_{false};
  mutable std::atomic<std::uint64_t> least_seen_{UINT64_MAX};
  void seen_size(std::uint64_t size) const;
};

using BaseRef = std::shared_ptr<const BaseFile>;

}  // namespace ombrix::bigfile
