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
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace ombrix::bigfile {
namespace {

std::string shown(const std::filesystem::path& p) { return p.string(); }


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
    auto s = write_all_fd(fd, buffer.data(), buffer.size());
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

}  // namespace

std::filesystem::path resolve_save_target(const std::filesystem::path& path) {
  return platform::resolve_save_target(path.string());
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

Status save_big_doc(DocWrite& guard, const std::optional<std::filesystem::path>& given) {
  BigDoc& doc = guard.doc();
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

  // Only a regular file is replaced: renaming over a pipe or a device would put a plain
  // file in its place, and a folder cannot be renamed over.
  platform::FileOps& ops = platform::system_file_ops();
  switch (platform::replace_target_kind(ops, target_text)) {
    case platform::TargetKind::Special: return make_error(target_text + ": not a regular file");
    case platform::TargetKind::Folder: return make_error("cannot save " + target_text + ": " + error_text(EISDIR));
    case platform::TargetKind::Regular:
      // Refused before gigabytes are written for nothing; the replacement checks again.
      if (int e = ops.access_writable(target_text)) return make_error("cannot save " + target_text + ": " + platform::os_error_text(e));
      break;
    case platform::TargetKind::Missing: break;
  }

  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  auto created = platform::TempFile::create_unnamed(ops, dir.string());
  if (!created) {
    // The routine's text ends with the folder, which this message names already.
    std::string reason = created.message();
    if (auto at = reason.find(" at path "); at != std::string::npos) reason.resize(at);
    return make_error("cannot create temp file in " + shown(dir) + ": " + reason);
  }
  platform::TempFile& tmp = *created;
  if (auto s = write_pieces(doc, tmp.fd()); !s) return s;
  if (auto s = tmp.sync(); !s) return s;
  if (auto s = platform::replace_file_atomically(tmp, target_text); !s)
    return make_error("cannot save " + target_text + ": " + s.message());

  doc.path = path;
  if (auto s = rebase_document(doc, target); !s) return s;
  doc.saved_reachable = true;
  doc.saved_depth = 0;
  return {};
}

}  // namespace ombrix::bigfile
