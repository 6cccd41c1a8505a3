#include "bigfile/save.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "bigfile/indexer.h"

namespace ombrix::bigfile {
namespace {

std::string shown(const std::filesystem::path& p) { return p.string(); }

// Six characters from A-Z, a-z and 0-9.
std::string random_name() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char raw[6];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No random source: the clock and the address space still differ between tries.
      auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  reinterpret_cast<std::uintptr_t>(&got);
      for (auto& c : raw) c = static_cast<unsigned char>(seed >>= 5);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out = ".ombrix-";
  for (unsigned char c : raw) out.push_back(kChars[c % 62]);
  return out + ".tmp";
}

// The process's file-creation mask, read without changing it.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The temporary file of one save. Made without a name (O_TMPFILE) where the file system
// allows it, so that a crash in the middle of a multi-gigabyte write leaves nothing behind;
// it is named ".ombrix-XXXXXX.tmp" only just before it replaces the target.
class TempFile {
 public:
  static Result<std::unique_ptr<TempFile>> create(const std::filesystem::path& dir) {
    auto t = std::unique_ptr<TempFile>(new TempFile(dir));
    if (::access("/proc/self/fd", X_OK) == 0) {
      int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (fd >= 0) {
        t->fd_.reset(fd);
        return t;
      }
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return make_error("cannot create temp file in " + shown(dir) + ": " + error_text(errno));
    }
    for (int attempt = 0;; ++attempt) {
      auto name = dir / random_name();
      int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        t->fd_.reset(fd);
        t->name_ = name;
        return t;
      }
      if (errno != EEXIST || attempt >= 100)
        return make_error("cannot create temp file in " + shown(dir) + ": " + error_text(errno));
    }
  }

  ~TempFile() {
    fd_.reset();
    if (name_) ::unlink(name_->c_str());
  }

  int fd() const { return fd_.get(); }

  // Gives the file its name in the folder (when it has none yet), then renames it over
  // the target. Answers the system's error text.
  Status replace(const std::filesystem::path& target) {
    if (!name_) {
      char proc[64];
      std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_.get());
      for (int attempt = 0;; ++attempt) {
        auto name = dir_ / random_name();
        if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          name_ = name;
          break;
        }
        if (errno != EEXIST || attempt >= 100) return make_error(error_text(errno));
      }
    }
    if (::rename(name_->c_str(), target.c_str()) != 0) return make_error(error_text(errno));
    name_.reset();
    return {};
  }

 private:
  explicit TempFile(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
  Fd fd_;
  std::optional<std::filesystem::path> name_;
};

Status write_all(int fd, const char* p, std::size_t n) {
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

// Starts writing what was written so far to the disk, without waiting for it, so that
// the disk works while the rest is copied and the final flush only waits for the tail.
class Writeback {
 public:
  explicit Writeback(int fd) : fd_(fd) {}
  void advance(std::uint64_t bytes) {
    written_ += bytes;
    if (written_ - started_ >= kStep) {
      ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                        SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
  }

 private:
  static constexpr std::uint64_t kStep = 32ULL << 20;
  int fd_;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;
};

// Streams the pieces in order into fd through a buffer of SAVE_BUFFER_BYTES. Runs of the
// base are copied inside the kernel where it can (copy_file_range), never through memory.
Status write_pieces(const BigDoc& doc, int fd) {
  Writeback writeback(fd);
  std::vector<char> buffer;
  buffer.reserve(SAVE_BUFFER_BYTES);
  auto flush = [&]() -> Status {
    if (buffer.empty()) return {};
    auto s = write_all(fd, buffer.data(), buffer.size());
    writeback.advance(buffer.size());
    buffer.clear();
    return s;
  };
  auto put = [&](const char* p, std::size_t n) -> Status {
    while (n > 0) {
      std::size_t room = SAVE_BUFFER_BYTES - buffer.size();
      std::size_t k = std::min(room, n);
      buffer.insert(buffer.end(), p, p + k);
      p += k;
      n -= k;
      if (buffer.size() == SAVE_BUFFER_BYTES)
        if (auto s = flush(); !s) return s;
    }
    return {};
  };
  bool kernel_copy = true;
  for (const Piece& piece : doc.pieces) {
    if (piece.len == 0) continue;
    std::uint64_t end = piece.start + piece.len;
    if (!piece.original) {
      if (end < piece.start || end > doc.add_buffer.size()) continue;  // outside its source: nothing
      if (auto s = put(doc.add_buffer.data() + piece.start, static_cast<std::size_t>(piece.len)); !s) return s;
      continue;
    }
    if (!doc.map) return make_error(lost_file_text(doc.id));
    if (end < piece.start || end > doc.map->length()) continue;
    std::uint64_t at = piece.start;
    if (kernel_copy && piece.len >= SAVE_BUFFER_BYTES) {
      if (auto s = flush(); !s) return s;
      while (at < end) {
        auto in_off = static_cast<loff_t>(at);
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, 32ULL << 20));
        ssize_t n = ::copy_file_range(doc.map->fd(), &in_off, fd, nullptr, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF || errno == EPERM)) {
          kernel_copy = false;  // not between these files: copy through the buffer instead
          break;
        }
        if (n < 0) return make_error(error_text(errno));
        if (n == 0) return make_error(lost_file_text(doc.id));  // the base file shrank
        at += static_cast<std::uint64_t>(n);
        writeback.advance(static_cast<std::uint64_t>(n));
      }
    }
    while (at < end) {
      if (buffer.size() == SAVE_BUFFER_BYTES)
        if (auto s = flush(); !s) return s;
      std::size_t room = SAVE_BUFFER_BYTES - buffer.size();
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, room));
      std::size_t old = buffer.size();
      buffer.resize(old + want);
      std::size_t got = doc.map->read(at, buffer.data() + old, want);
      if (got < want) return make_error(lost_file_text(doc.id));
      at += want;
    }
  }
  return flush();
}

void fsync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::filesystem::path resolve_save_target(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::filesystem::path out(real);
  std::free(real);
  return out;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::pair<TextKind, std::uint8_t> text_kind_of(std::string_view encoding, std::uint8_t newline) {
  return {text_kind_for(encoding), newline};
}

Status rebase_document(BigDoc& doc, const std::filesystem::path& file) {
  auto opened = BaseFile::open(file, shown(file));
  if (!opened) return opened.error();
  stop_indexer(doc);
  // Dropping the last reference to a replaced file frees its space, which takes a while
  // for a large one; the caller need not wait for that.
  if (doc.map && doc.map.use_count() == 1) {
    try {
      std::thread([old = std::move(doc.map)]() mutable { old.reset(); }).detach();
    } catch (const std::system_error&) {
    }
  }
  doc.map = std::move(opened).value();
  doc.base_path = file;
  doc.base_len = doc.map->length();
  doc.add_buffer = std::string();
  doc.pieces = {Piece{0, doc.base_len, 0, true}};
  auto [kind, newline] = text_kind_of(doc.encoding, doc.newline_byte);
  doc.line_index = new_line_index(kind, newline);
  doc.undo.clear();
  doc.redo.clear();
  if (doc.working_copy) {
    discard_working_copy(*doc.working_copy);
    doc.working_copy.reset();
  }
  return start_indexer(doc);
}

Status save_big_doc(BigDoc& doc, const std::optional<std::filesystem::path>& given) {
  const std::filesystem::path path = given ? *given : doc.path;
  const std::filesystem::path target = resolve_save_target(path);
  const std::string target_text = shown(target);

  // A document whose base file shrank under it no longer has all of its text: writing it
  // would put a damaged file in place of the one the user has.
  if (!doc.map) return make_error(lost_file_text(doc.id));
  bool reads_base = std::any_of(doc.pieces.begin(), doc.pieces.end(), [](const Piece& p) { return p.original && p.len; });
  if (reads_base) {
    std::int64_t now = doc.map->current_size();
    if (now >= 0 && static_cast<std::uint64_t>(now) < doc.base_len) return make_error(lost_file_text(doc.id));
  }

  // rename() ignores the target's own permissions; a file the user may not write stays as it is.
  struct stat target_st;
  bool exists = ::stat(target.c_str(), &target_st) == 0;
  if (exists) {
    if (S_ISDIR(target_st.st_mode)) return make_error("cannot save " + target_text + ": " + error_text(EISDIR));
    if (::access(target.c_str(), W_OK) != 0) return make_error("cannot save " + target_text + ": " + error_text(errno));
  }

  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  auto temp = TempFile::create(dir);
  if (!temp) return temp.error();
  TempFile& tmp = **temp;

  if (auto s = write_pieces(doc, tmp.fd()); !s) return s;
  // The saved file keeps the mode and owner of the one it replaces (a new file gets the
  // usual 0666 less the umask), not the private mode the temporary file was made with.
  mode_t mode = exists ? (target_st.st_mode & 07777) : (0666 & ~current_umask());
  if (::fchmod(tmp.fd(), mode) != 0) return make_error(error_text(errno));
  if (exists) {
    struct stat own;
    if (::fstat(tmp.fd(), &own) == 0 && (own.st_uid != target_st.st_uid || own.st_gid != target_st.st_gid)) {
      // Only possible where we may give the file away (same group, or privileges); a failure keeps ours.
      if (::fchown(tmp.fd(), target_st.st_uid, target_st.st_gid) != 0)
        (void)!::fchown(tmp.fd(), static_cast<uid_t>(-1), target_st.st_gid);
      if (mode & (S_ISUID | S_ISGID)) ::fchmod(tmp.fd(), mode);
    }
  }
  if (::fsync(tmp.fd()) != 0) return make_error(error_text(errno));

  if (auto s = tmp.replace(target); !s) return make_error("cannot save " + target_text + ": " + s.message());
  fsync_dir(dir);

  doc.path = path;
  if (auto s = rebase_document(doc, target); !s) return s;
  doc.saved_reachable = true;
  doc.saved_depth = 0;
  return {};
}

}  // namespace ombrix::bigfile
