#include "bigfile/search/walk.h"

#include <algorithm>
#include <vector>

#include "bigfile/scan/mapped_buffer.h"

namespace ombrix::bigfile {
namespace {

constexpr std::uint64_t kFirstOverhang = 64 * 1024;
constexpr std::uint64_t kLargestOverhang = 8 * 1024 * 1024;
constexpr std::uint64_t kPage = 4096;

// The bytes of one piece, from its source: the add buffer in place, the base file read
// into a buffer segment by segment. A segment's bytes sit in the buffer at the remainder of
// their file offset modulo the page size (after `skip_` unused bytes): the kernel's copy out
// of the page cache runs at less than half its speed when the two are not aligned alike.
class PieceBytes {
 public:
  PieceBytes(const BigDoc& doc, const Piece& piece, MappedBuffer& buffer)
      : doc_(doc), piece_(piece), buffer_(buffer) {
    if (!piece.original)
      direct_ = reinterpret_cast<const std::uint8_t*>(doc.add_buffer.data()) + piece.start;
    restart(0);
  }

  // Makes bytes [from, to) of the piece available (from stays the same between calls of
  // one segment, to only grows); false when the base file no longer has them.
  bool load(std::uint64_t from, std::uint64_t to) {
    if (direct_) {
      from_ = from;
      return true;
    }
    if (from != from_ || to < loaded_) restart(from);
    if (to <= loaded_) return true;
    std::size_t old = buffer_.size();
    std::size_t want = static_cast<std::size_t>(to - loaded_);
    buffer_.resize_for_overwrite(old + want);
    std::size_t got = doc_.map->read(piece_.start + loaded_, buffer_.data() + old, want);
    if (got < want) return false;
    loaded_ = to;
    return true;
  }

  // The loaded bytes from the segment start; `n` of them.
  const std::uint8_t* data() const {
    return direct_ ? direct_ + from_ : reinterpret_cast<const std::uint8_t*>(buffer_.data()) + skip_;
  }
  // Line breaks of the loaded bytes [a, b) (segment-relative); bytes up to `limit` are
  // their neighbours. Parity follows the byte's offset in the piece's source.
  BreakScan scan(std::size_t size) const {
    return BreakScan{data(), size, piece_.start + from_, doc_.kind, doc_.newline_byte};
  }

 private:
  void restart(std::uint64_t from) {
    from_ = from;
    loaded_ = from;
    skip_ = direct_ ? 0 : static_cast<std::size_t>((piece_.start + from) % kPage);
    buffer_.clear();
    buffer_.resize_for_overwrite(skip_);
  }

  const BigDoc& doc_;
  const Piece& piece_;
  MappedBuffer& buffer_;
  std::size_t skip_ = 0;
  const std::uint8_t* direct_ = nullptr;
  std::uint64_t from_ = 0;
  std::uint64_t loaded_ = 0;
};

}  // namespace

Status walk_blocks(const BigDoc& doc, const BlockSink& sink, std::uint64_t block_bytes) {
  MappedBuffer buffer;
  std::vector<std::uint8_t> carry;
  const std::uint64_t base_len = doc.map ? doc.map->length() : 0;
  for (std::size_t i = 0; i < doc.pieces.size(); ++i) {
    const Piece& piece = doc.pieces[i];
    const bool last_piece = i + 1 == doc.pieces.size();
    const std::uint64_t end = piece.start + piece.len;
    const std::uint64_t source_len = piece.original ? base_len : doc.add_buffer.size();
    if (piece.len == 0 || end < piece.start || end > source_len) continue;
    PieceBytes bytes(doc, piece, buffer);
    std::uint64_t pos = 0;
    while (pos < piece.len) {
      std::uint64_t cut = piece.len;
      std::uint64_t loaded = 0;  // segment-relative bytes available
      if (block_bytes < piece.len - pos) {
        // The first line break at or after pos + block_bytes ends the segment. Each round
        // leaves the last loaded byte unexamined unless it is the piece's last: the
        // UTF-16 rule needs the byte after a newline byte.
        std::uint64_t look_from = block_bytes;
        loaded = block_bytes;
        std::uint64_t step = kFirstOverhang;
        if (!bytes.load(pos, pos + loaded)) return make_error(lost_file_text(doc.id));
        for (;;) {
          std::uint64_t want = std::min(loaded + step, piece.len - pos);
          if (!bytes.load(pos, pos + want)) return make_error(lost_file_text(doc.id));
          loaded = want;
          bool at_end = pos + loaded == piece.len;
          std::uint64_t examined = at_end ? loaded : loaded - 1;
          BreakScan scan = bytes.scan(static_cast<std::size_t>(loaded));
          std::size_t at = scan.find_next(static_cast<std::size_t>(look_from), static_cast<std::size_t>(examined));
          if (at != kNoBreak) {
            cut = pos + at + 1;
            break;
          }
          if (at_end) break;
          look_from = examined;
          step = std::min(step * 2, kLargestOverhang);
        }
      } else {
        loaded = piece.len - pos;
        if (!bytes.load(pos, piece.len)) return make_error(lost_file_text(doc.id));
      }
      const std::size_t seg = static_cast<std::size_t>(cut - pos);
      std::size_t complete = seg;
      if (!last_piece && cut == piece.len) {
        std::size_t lb = bytes.scan(seg).find_last(0, seg);
        complete = lb == kNoBreak ? 0 : lb + 1;
      }
      const std::uint8_t* data = bytes.data();
      if (complete > 0) {
        bool go_on;
        if (carry.empty()) {
          go_on = sink(data, complete);
        } else {
          carry.insert(carry.end(), data, data + complete);
          go_on = sink(carry.data(), carry.size());
          carry.clear();
        }
        if (!go_on) return {};
      }
      if (complete < seg) carry.insert(carry.end(), data + complete, data + seg);
      pos = cut;
    }
  }
  if (!carry.empty()) sink(carry.data(), carry.size());
  return {};
}

}  // namespace ombrix::bigfile
