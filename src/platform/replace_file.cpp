#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/paths.h"

namespace ombrix::platform {
namespace {

constexpr int kNameAttempts = 100;
// The system's own limit on links followed in one path.
constexpr int kMaxLinkHops = 40;

std::string temp_name_in(FileOps& ops, const std::string& folder) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + ".ombrix-" + ops.random_name_part(6) + ".tmp";
}

std::string folder_of(const std::string& path) {
  std::string folder = parent_folder(path);
  return folder.empty() ? "." : folder;
}

// The target's identity goes to the replacement as far as Linux allows: owner, group and
// mode. Only a privileged user may give a file away, and a group only to a group the user is
// in; otherwise the file stays the user's own. The mode is set after the owner, since a change
// of owner clears the set-user and set-group bits.
Status take_identity(FileOps& ops, int fd, const struct stat& target) {
  struct stat own {};
  if (ops.fstat(fd, own) != 0 || own.st_uid != target.st_uid || own.st_gid != target.st_gid) {
    if (ops.fchown(fd, target.st_uid, target.st_gid) != 0) ops.fchown(fd, static_cast<uid_t>(-1), target.st_gid);
  }
  if (int e = ops.fchmod(fd, target.st_mode & 07777)) return make_error(os_error_text(e));
  return {};
}

}  // namespace

Result<std::string> find_save_target(const std::string& path, FileOps& ops) {
  struct stat st {};
  if (ops.lstat(path, st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (auto canonical = canonical_path(path)) return display_path(*canonical);
  // The chain ends at a name that does not exist (or cannot be resolved as a whole): follow it
  // link by link, as the system would when the save opens it.
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::string target;
    if (int e = ops.readlink(at, target)) return make_error(path + ": " + os_error_text(e));
    if (target.empty()) return make_error(path + ": " + os_error_text(ENOENT));
    if (target.front() != '/') {
      std::string folder = parent_folder(at);
      target = (folder.empty() ? std::string(".") : folder) + (folder == "/" ? "" : "/") + target;
    }
    at = std::move(target);
    if (ops.lstat(at, st) != 0 || !S_ISLNK(st.st_mode)) {
      // The last name: the folder that holds it in its canonical form, when it exists.
      std::string folder = parent_folder(at), name = file_name(at);
      auto resolved = folder.empty() || name.empty() ? std::nullopt : canonical_path(folder);
      if (!resolved) return at;
      return *resolved == "/" ? "/" + name : *resolved + "/" + name;
    }
  }
  return make_error(path + ": " + os_error_text(ELOOP));
}

std::string resolve_save_target(const std::string& path, FileOps& ops) {
  auto found = find_save_target(path, ops);
  return found ? std::move(found).value() : path;
}

TargetKind replace_target_kind(FileOps& ops, const std::string& target, struct stat* out) {
  struct stat st {};
  if (int e = ops.stat(target, st); e != 0) return e == ELOOP ? TargetKind::Special : TargetKind::Missing;
  if (out) *out = st;
  if (S_ISREG(st.st_mode)) return TargetKind::Regular;
  if (S_ISDIR(st.st_mode)) return TargetKind::Folder;
  return TargetKind::Special;
}

Result<TempFile> TempFile::create(FileOps& ops, const std::string& folder) {
  std::string path;
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    path = temp_name_in(ops, folder);
    TempNote note(path);  // before the file exists: a kill in between leaves only the note
    int fd = -1;
    error = ops.open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, fd);
    if (error == 0) return TempFile(ops, folder, std::move(path), fd, std::move(note));
  }
  return make_error(os_error_text(error) + " at path " + quoted_path(path));
}

Result<TempFile> TempFile::create_unnamed(FileOps& ops, const std::string& folder) {
  int fd = -1;
  int error = ops.open_unnamed(folder, fd);
  if (error == 0) return TempFile(ops, folder, std::string(), fd, TempNote());
  if (error != EOPNOTSUPP) return make_error(os_error_text(error) + " at path " + quoted_path(folder));
  return create(ops, folder);
}

TempFile::TempFile(TempFile&& other) noexcept
    : ops_(other.ops_),
      folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      fd_(other.fd_),
      kept_(other.kept_),
      written_(other.written_),
      note_(std::move(other.note_)) {
  other.fd_ = -1;
  other.kept_ = true;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ops_->close(fd_);
  if (!kept_ && !path_.empty()) ops_->unlink(path_);
}

std::string TempFile::error_at(int error_number) const {
  return os_error_text(error_number) + " at path " + quoted_path(path_.empty() ? folder_ : path_);
}

Status TempFile::write_all(std::string_view data) {
  // Large writes go in pieces so that a failing disk is noticed without a huge retry.
  constexpr std::size_t kPiece = 8u << 20;
  while (!data.empty()) {
    std::size_t written = 0;
    int error = ops_->write(fd_, data.data(), std::min(data.size(), kPiece), written);
    if (error == EINTR) continue;
    if (error) return make_error(error_at(error));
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
  if (fd_ < 0) return {};
  int fd = fd_;
  fd_ = -1;
  int error = ops_->close(fd);
  if (error) return make_error(error_at(error));
  return {};
}

Status TempFile::give_name() {
  if (!path_.empty()) return {};
  // Linking goes through /proc/self/fd, which needs the descriptor still open.
  if (fd_ < 0) return make_error(os_error_text(EBADF));
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    std::string path = temp_name_in(*ops_, folder_);
    TempNote note(path);
    error = ops_->link_unnamed(fd_, path);
    if (error == 0) {
      path_ = std::move(path);
      note_ = std::move(note);
      return {};
    }
  }
  return make_error(os_error_text(error));
}

Status replace_file_atomically(TempFile& temp, const std::string& target, mode_t mode_for_new, bool sync_folder) {
  FileOps& ops = temp.ops();
  struct stat st {};
  switch (replace_target_kind(ops, target, &st)) {
    case TargetKind::Regular:
      if (auto s = take_identity(ops, temp.fd(), st); !s) return s;
      // Renaming would replace a file that the user may not write; refuse as a write would.
      if (int e = ops.access_writable(target)) return make_error(os_error_text(e));
      break;
    case TargetKind::Missing:
      if (int e = ops.fchmod(temp.fd(), mode_for_new & ~process_umask())) return make_error(os_error_text(e));
      break;
    case TargetKind::Folder: return make_error(os_error_text(EISDIR));
    case TargetKind::Special: return make_error("not a regular file");
  }
  if (auto s = temp.give_name(); !s) return s;
  if (auto s = temp.close(); !s) return s;
  if (int e = ops.rename(temp.path(), target)) return make_error(os_error_text(e));
  temp.keep();
  // The new name must survive a crash too; the rename itself is done, so a failure here
  // changes nothing for the caller.
  if (sync_folder) ops.fsync_folder(folder_of(target));
  return {};
}

Status write_file_atomically(const std::string& target, std::string_view bytes, const ReplaceOptions& options) {
  FileOps& ops = options.ops ? *options.ops : system_file_ops();
  switch (replace_target_kind(ops, target)) {
    case TargetKind::Folder: return make_error(target + ": " + os_error_text(EISDIR));
    case TargetKind::Special: return make_error(target + ": not a regular file");
    case TargetKind::Missing:
    case TargetKind::Regular: break;
  }
  auto temp = TempFile::create(ops, folder_of(target));
  if (!temp) return temp.error();
  if (auto s = temp->write_all(bytes); !s) return s;
  if (auto s = temp->sync(); !s) return s;
  if (auto s = replace_file_atomically(*temp, target, options.mode_for_new.value_or(0666), options.sync_folder); !s)
    return make_error(target + ": " + s.message());
  return {};
}

}  // namespace ombrix::platform
