/*
 * Turns line numbers into positions in the piece table, then copies or measures text from there. A
 * lookup inside a base piece goes through the sparse index and a short scan from a checkpoint; one
 * inside added text scans the add buffer. The resulting piece and offset feed walk_bytes, which
 * crosses piece borders for both the page reader and the range measurement. A position is valid
 * only while the pieces stay unchanged.
 */
#include "bigfile/lines.h"

#include <algorithm>
#include <array>

#include "bigfile/index/base_scan.h"
#include "bigfile/text/codec.h"

namespace ombrix::bigfile {
namespace {

constexpr std::uint64_t kFirstBlock = 64 * 1024;
constexpr std::uint64_t kLargestBlock = 4 * 1024 * 1024;
constexpr std::uint64_t kFirstLineBlock = 4 * 1024;  // one line is usually short

// Feeds the text from (piece i, offset) onwards to fn(data, n, source offset of data[0])
// in blocks, until fn answers false or the text ends. Blocks inside a piece end at even
// source offsets, so a UTF-16 break unit is never cut between two blocks. A piece outside
// its source, or the missing tail of a base file that shrank, reads as nothing.
template <class Fn>
void walk_bytes(const BigDoc& doc, std::size_t i, std::uint64_t offset, Fn&& fn, std::uint64_t first_block = kFirstBlock) {
  // Reused for the next base block, so fn must copy what it wants to keep.
  std::vector<std::uint8_t> scratch;
  std::uint64_t step = first_block;
  for (; i < doc.pieces.size(); ++i, offset = 0) {
    const Piece& p = doc.pieces[i];
    while (offset < p.len) {
      std::uint64_t want = std::min(step, p.len - offset);
      // A piece starting at source offset 3 with a 65536-byte step would end at 65539; one byte
      // more ends it at 65540. The length test keeps the extra byte inside the piece.
      if (offset + want < p.len && ((p.start + offset + want) & 1)) ++want;
      const std::uint8_t* data = nullptr;
      std::size_t got = 0;
      if (p.original) {
        scratch.resize(static_cast<std::size_t>(want));
        got = read_piece(doc, p, offset, scratch.data(), scratch.size());
        data = scratch.data();
      } else if (p.start + p.len >= p.start && p.start + p.len <= doc.add_buffer.size()) {
        data = reinterpret_cast<const std::uint8_t*>(doc.add_buffer.data()) + p.start + offset;
        got = static_cast<std::size_t>(want);
      }
      if (got == 0) break;
      if (!fn(data, got, p.start + offset)) return;
      // After a short read the rest of this piece is given up, and the walk continues with the
      // next piece.
      if (got < want) break;
      offset += want;
      step = std::min(step * 2, kLargestBlock);
    }
  }
}

}  // namespace

std::optional<ByteOffset> line_start_offset(const LineIndex& index, const BaseFile* base, LineNo line_no) {
  const std::uint64_t line = line_no.value;
  auto cp = index.read([&](const LineIndexData& d) -> std::optional<std::uint64_t> {
    if (line > d.newlines || (line == d.newlines && !d.complete)) return std::nullopt;
    if (line / LINE_CHECKPOINT_STRIDE >= d.checkpoints.size()) return std::nullopt;
    return d.checkpoints[line / LINE_CHECKPOINT_STRIDE];
  });
  if (!cp) return std::nullopt;
  std::uint64_t r = line % LINE_CHECKPOINT_STRIDE;
  if (r == 0) return ByteOffset(*cp);
  if (!base) return std::nullopt;
  // Runs after the read lock is released, so reading the file does not hold up the indexer.
  auto at = find_base_break(*base, index.kind(), index.newline_byte(), *cp, r);
  if (!at) return std::nullopt;
  return ByteOffset(*at + 1);
}

std::optional<LineLocation> locate_line(const BigDoc& doc, LineNo line_no) {
  const std::uint64_t line = line_no.value;
  if (doc.pieces.empty()) return std::nullopt;
  std::size_t i = 0;
  std::uint64_t breaks_before = 0, len_before = 0;
  if (doc.pieces.size() == 1) {
    std::uint64_t limit = is_unedited(doc) ? line_break_count(doc) : doc.pieces[0].newlines;
    if (line > limit) return std::nullopt;
  } else {
    for (; i < doc.pieces.size(); ++i) {
      // Equality stops here too: the line then starts after this piece's last break, possibly at
      // the piece's very end, which the loop further down moves into the next piece.
      if (breaks_before + doc.pieces[i].newlines >= line) break;
      breaks_before += doc.pieces[i].newlines;
      len_before += doc.pieces[i].len;
    }
    if (i == doc.pieces.size()) return std::nullopt;
  }
  const Piece& p = doc.pieces[i];
  std::uint64_t k = line - breaks_before;
  std::uint64_t offset = 0;
  if (k > 0) {
    if (p.original) {
      auto [g, c] = doc.line_index->checkpoint_before(p.start);
      std::uint64_t f = doc.map && p.start > c ? count_base_breaks(*doc.map, doc.kind, doc.newline_byte, c, p.start) : 0;
      // The breaks before the piece are g strides plus f. For g = 2, f = 7 and k = 3 the base line
      // is 2048 + 7 + 3 = 2058.
      auto start = line_start_offset(*doc.line_index, doc.map.get(), LineNo(g * LINE_CHECKPOINT_STRIDE + f + k));
      // A start before the piece would make the unsigned subtraction below wrap.
      if (!start || start->value < p.start) return std::nullopt;
      offset = start->value - p.start;
    } else {
      if (p.start + p.len > doc.add_buffer.size()) return std::nullopt;
      BreakScan scan{reinterpret_cast<const std::uint8_t*>(doc.add_buffer.data()) + p.start,
                     static_cast<std::size_t>(p.len), p.start, doc.kind, doc.newline_byte};
      std::uint64_t seen = 0;
      std::size_t at = scan.find_nth(0, scan.size, k, &seen);
      if (at == kNoBreak) return std::nullopt;
      offset = at + 1;
    }
  }
  // Taken before the loop below reduces offset, while it still counts from the piece found first.
  std::uint64_t doc_offset = std::min(len_before + offset, doc_size(doc));
  // Also passes over empty pieces. It stops at the last piece, so the end of the text is reported
  // as that piece's length.
  while (offset >= doc.pieces[i].len && i + 1 < doc.pieces.size()) {
    offset -= doc.pieces[i].len;
    ++i;
  }
  if (offset > doc.pieces[i].len) return std::nullopt;
  return LineLocation{i, offset, doc_offset};
}

LineBytes read_line_bytes(const BigDoc& doc, std::size_t piece, std::uint64_t offset, std::uint64_t most_breaks,
                          std::uint64_t limit) {
  LineBytes r;
  std::uint64_t found = 0;
  walk_bytes(doc, piece, offset, [&](const std::uint8_t* data, std::size_t n, std::uint64_t abs) {
    BreakScan scan{data, n, abs, doc.kind, doc.newline_byte};
    // Breaks are found per block but recorded by their position in the result, so the bytes
    // already copied are added.
    std::size_t base = r.bytes.size();
    std::size_t take = n;
    bool done = false;
    std::size_t pos = 0;
    while (found < most_breaks) {
      std::size_t at = scan.find_next(pos, n);
      if (at == kNoBreak) break;
      r.breaks.push_back(base + at);
      ++found;
      pos = at + 1;
    }
    // Drops what follows the last wanted break. With most_breaks 0, pos is 0 and nothing is
    // copied.
    if (found == most_breaks) {
      take = pos;
      done = true;
    }
    // With limit 10, 8 bytes copied and 5 to take, 2 are taken. Breaks beyond the cut are removed,
    // so the remaining ones point at copied bytes.
    if (limit && base + take > limit) {
      take = static_cast<std::size_t>(limit - base);
      r.cut = true;
      done = true;
      while (!r.breaks.empty() && r.breaks.back() >= base + take) r.breaks.pop_back();
    }
    r.bytes.append(reinterpret_cast<const char*>(data), take);
    return !done;
  });
  return r;
}

std::optional<std::pair<ByteOffset, ByteOffset>> line_content_range(const BigDoc& doc, LineNo line) {
  auto loc = locate_line(doc, line);
  if (!loc) return std::nullopt;
  // Measures the line without holding it: only its length and last bytes matter.
  std::uint64_t n = 0;
  bool ended = false;
  // Four bytes cover the longest ending, a UTF-16BE CR LF (00 0D 00 0A), even when it is split
  // between blocks.
  std::array<std::uint8_t, 4> tail{};  // the last bytes read, tail[3] the newest
  auto push_tail = [&](const std::uint8_t* d, std::size_t k) {
    for (std::size_t j = k > 4 ? k - 4 : 0; j < k; ++j) {
      tail = {tail[1], tail[2], tail[3], d[j]};
    }
  };
  walk_bytes(doc, loc->piece, loc->offset, [&](const std::uint8_t* data, std::size_t len, std::uint64_t abs) {
    BreakScan scan{data, len, abs, doc.kind, doc.newline_byte};
    std::size_t at = scan.find_next(0, len);
    std::size_t take = at == kNoBreak ? len : at + 1;
    push_tail(data, take);
    n += take;
    if (at != kNoBreak) {
      ended = true;
      return false;
    }
    return true;
  }, kFirstLineBlock);
  // byte_from_end(1) is the last byte read.
  const std::uint64_t read_n = n;
  // 0xFF stands for a byte that was not read; it matches neither 0x00 nor 0x0D in the tests below.
  auto byte_from_end = [&](std::uint64_t k) -> std::uint8_t { return k <= 4 && k <= read_n ? tail[4 - k] : 0xFF; };
  std::uint64_t s = loc->doc_offset;
  if (doc.kind == TextKind::Bytes) {
    std::uint64_t end = s + n;
    if (ended) end -= (doc.newline_byte == 0x0A && n >= 2 && byte_from_end(2) == 0x0D) ? 2 : 1;
    return std::pair{ByteOffset(s), ByteOffset(end)};
  }
  std::uint64_t dropped = 0;  // bytes taken off the end so far
  if (ended) {
    --n;
    dropped = 1;
  }
  // In UTF-16LE a later line starts just past the newline byte, so its first byte is the 0x00 half
  // of the previous break. For 00 41 00 0D 00 0A, skip is 1 and n goes from 6 to 5 and then,
  // without the CR, to 3, leaving 41 00.
  std::uint64_t skip = line.value == 0 ? std::min<std::uint64_t>(n, 2) : (doc.kind == TextKind::Utf16Le && n > 0 ? 1 : 0);
  if (doc.kind == TextKind::Utf16Be && ended && n > skip && byte_from_end(dropped + 1) == 0x00) {
    --n;
    ++dropped;
  }
  if (n >= skip + 2) {
    std::uint8_t a = byte_from_end(dropped + 2), b = byte_from_end(dropped + 1);
    bool cr = doc.kind == TextKind::Utf16Le ? (a == 0x0D && b == 0x00) : (a == 0x00 && b == 0x0D);
    if (cr) n -= 2;
  }
  return std::pair{ByteOffset(s + skip), ByteOffset(s + n)};
}

BigLines read_big_lines(const DocGuard& guard, LineNo first, std::uint64_t count) {
  const BigDoc& doc = guard.doc();
  const std::uint64_t start = first.value;
  BigLines page;
  page.start = first;
  std::uint64_t breaks = line_break_count(doc);
  page.total_lines = breaks + 1;
  page.indexed = doc.line_index->complete();
  std::uint64_t known = page.indexed ? page.total_lines : breaks;
  std::uint64_t available = known > start ? known - start : 0;
  std::uint64_t n = std::min({count, available, MAX_PAGE_LINES});
  if (n == 0) return page;
  auto loc = locate_line(doc, first);
  if (!loc) return page;
  LineBytes got = read_line_bytes(doc, loc->piece, loc->offset, n, PAGE_BYTE_LIMIT);
  page.truncated = got.cut;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(got.bytes.data());
  std::size_t segments = got.breaks.size() + 1;
  // Three breaks make four segments, but for n = 3 the last is just the empty rest after the third
  // break. An unended final line is a real segment and is kept.
  std::size_t rows = static_cast<std::size_t>(std::min<std::uint64_t>(segments, n));
  page.lines.reserve(rows);
  std::size_t from = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    bool ended = row < got.breaks.size();
    std::size_t to = ended ? got.breaks[row] : got.bytes.size();
    std::string text;
    if (decode_line(text, bytes + from, to - from, ended, start + row, doc.newline_byte, doc.kind))
      page.lossy.push_back(static_cast<std::uint32_t>(row));
    page.lines.push_back(std::move(text));
    // Steps over the newline byte only, so in UTF-16LE the next row begins with the break's 0x00
    // half.
    from = to + 1;
  }
  return page;
}

}  // namespace ombrix::bigfile
