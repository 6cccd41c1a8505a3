/*
 * Creates, fills and flushes a temporary file through an object that owns both the descriptor and
 * the name. Writing and flushing need the descriptor open, so they come before close, which gives
 * it up early. When the object dies, a descriptor still open is closed, and the file is deleted
 * unless keep was called.
 */
#include "files/temp_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/paths.h"

namespace ombrix::files {
namespace {

constexpr int kNameAttempts = 100;

}  // namespace

Result<TempFile> TempFile::create(FileOps& ops, const std::string& folder) {
  std::string path;
  // Starting with EEXIST lets the loop begin; only a name already taken earns another try, and
  // other errors end it at once.
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += ".ombrix-" + ops.random_name_part(6) + ".tmp";
    int fd = -1;
    error = ops.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, fd);
    if (error == 0) return TempFile(ops, std::move(path), fd);
  }
  return make_error(platform::os_error_text(error) + " at path " + platform::quoted_path(path));
}

TempFile::TempFile(TempFile&& other) noexcept
    : ops_(other.ops_), path_(std::move(other.path_)), fd_(other.fd_), kept_(other.kept_), written_(other.written_) {
  // The moved-from object must neither close nor delete what now belongs to the new one.
  other.fd_ = -1;
  other.kept_ = true;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ops_->close(fd_);
  if (!kept_) ops_->unlink(path_);
}

std::string TempFile::error_at(int error_number) const {
  return platform::os_error_text(error_number) + " at path " + platform::quoted_path(path_);
}

Status TempFile::write_all(std::string_view data) {
  // Large writes go in pieces so that a failing disk is noticed without a huge retry.
  constexpr std::size_t kPiece = 8u << 20;
  while (!data.empty()) {
    std::size_t written = 0;
    int error = ops_->write(fd_, data.data(), std::min(data.size(), kPiece), written);
    if (error == EINTR) continue;
    if (error) return make_error(error_at(error));
    // Success without progress would repeat forever, so it counts as an I/O error.
    if (written == 0) return make_error(error_at(EIO));
    data.remove_prefix(written);
    written_ += written;
  }
  return {};
}

Status TempFile::sync() {
  int error = ops_->fsync(fd_);
  if (error) return make_error(error_at(error));
  return {};
}

Status TempFile::close() {
  int fd = fd_;
  // Given up before the call, so that the destructor does not close the same number again, even
  // when this close fails.
  fd_ = -1;
  int error = ops_->close(fd);
  if (error) return make_error(error_at(error));
  return {};
}

}  // namespace ombrix::files
