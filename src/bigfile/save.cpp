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

#include "common/detached.h"
#include "bigfile/edit.h"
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

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// What the document lost when its base was cut to `present` bytes: the lines (1-based, as
// the viewer counts) and bytes of every part it reads from beyond that; none when it reads
// nothing from there.
std::optional<std::string> lost_part(const BigDoc& doc, std::uint64_t present) {
  struct Lost {
    std::uint64_t first_line, last_line, bytes;
    bool last_known;
  };
  std::vector<Lost> lost;
  std::uint64_t breaks = 0;  // line breaks of the document before the current piece
  const bool unedited = is_unedited(doc);
  for (const Piece& piece : doc.pieces) {
    const std::uint64_t piece_breaks = unedited ? line_break_count(doc) : piece.newlines;
    const std::uint64_t end = piece.start + piece.len;
    if (piece.original && end > present && piece.len > 0) {
      const std::uint64_t from = std::max(piece.start, present);
      // Breaks of the piece before the cut are counted from bytes that are still there.
      std::uint64_t kept = from > piece.start ? base_breaks_before(doc, from) - base_breaks_before(doc, piece.start) : 0;
      kept = std::min(kept, piece_breaks);
      bool known = unedited ? doc.line_index->complete() : true;
      lost.push_back({breaks + kept + 1, breaks + piece_breaks + 1, end - from, known});
    }
    breaks += piece_breaks;
  }
  if (lost.empty()) return std::nullopt;
  std::uint64_t total = 0;
  std::string lines;
  for (std::size_t i = 0; i < lost.size(); ++i) {
    total += lost[i].bytes;
    if (i == 3) {
      lines += " and " + std::to_string(lost.size() - 3) + " more parts";
      continue;
    }
    if (i > 3) continue;
    if (i > 0) lines += ", ";
    const Lost& l = lost[i];
    if (!l.last_known)
      lines += grouped(l.first_line) + " to the end";
    else if (l.first_line == l.last_line)
      lines += grouped(l.first_line);
    else
      lines += grouped(l.first_line) + "\u2013" + grouped(l.last_line);
  }
  return "another program cut " + shown(doc.base_path) + " to " + grouped(present) + " of its " +
         grouped(doc.base_len) + " bytes, and " + grouped(total) + " bytes of this document (line" +
         (lost.size() == 1 && lost[0].first_line == lost[0].last_line && lost[0].last_known ? " " : "s ") + lines +
         ") were in the part cut off; they are nowhere else. Nothing was written.";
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
  // Without a thread it is freed here.
  if (doc.map && doc.map.use_count() == 1)
    (void)common::start_detached([old = std::move(doc.map)]() mutable { old.reset(); });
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

Status save_big_doc(DocWrite& guard, const std::optional<std::filesystem::path>& given, SaveOptions options) {
  BigDoc& doc = guard.doc();
  const std::filesystem::path path = given ? *given : doc.path;
  const std::filesystem::path target = resolve_save_target(path);
  const std::string target_text = shown(target);

  // A document whose base file shrank under it may no longer have all of its text: writing
  // the part it lost would put a damaged file in place of the one the user has, so the
  // save says exactly what is gone; what it still has is saved anywhere.
  if (!doc.map) return make_error(lost_file_text(doc.id));
  // A file that grew again after it was cut holds someone else's bytes past the cut.
  if (doc.map->shrank())
    if (auto lost = lost_part(doc, doc.map->kept_length())) return make_error("cannot save " + target_text + ": " + *lost);

  // The document's own file renamed over by another: saving in place would overwrite that
  // file without the user knowing it is not the one they opened.
  if (!options.overwrite && doc.own_file && (!given || same_file(*given, doc.path) || *given == doc.path)) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 &&
        std::pair<std::uint64_t, std::uint64_t>(st.st_dev, st.st_ino) != *doc.own_file)
      return make_error(std::string(kReplacedOnDiskTag) + target_text + "\t" + target_text +
                        " was replaced by another file since it was opened. Save over that file?");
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
  // The file just replaced lives on while the document reads it. Once nothing does, closing
  // it frees its blocks and drops its cached pages, which for a large file takes as long as
  // a good part of the save: that happens on a thread of its own, never before the answer.
  // The summary holds it too, so the summary is refreshed first.
  BaseRef replaced = doc.map;
  if (auto s = rebase_document(doc, target); !s) return s;
  guard.publish();
  if (replaced.use_count() == 1)
    (void)common::start_detached([old = std::move(replaced)]() mutable { old.reset(); });
  replaced.reset();  // without a thread, or still read elsewhere: whoever drops it last frees it
  doc.own_file = std::pair{doc.map->device(), doc.map->inode()};
  doc.saved_reachable = true;
  doc.saved_depth = 0;
  return {};
}

}  // namespace ombrix::bigfile
