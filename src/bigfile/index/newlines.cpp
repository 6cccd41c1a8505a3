/*
 * Counts and finds line breaks by searching for the newline byte and then, for UTF-16, testing
 * parity and neighbour at the hit. Counting and forward searches over plain bytes go straight to
 * the shared kernels; the UTF-16 loops step past a rejected hit and go on.
 */
#include "bigfile/index/newlines.h"

#include <cstring>

namespace ombrix::bigfile {

TextKind text_kind_for(std::string_view encoding) {
  if (encoding == "UTF-16LE") return TextKind::Utf16Le;
  if (encoding == "UTF-16BE") return TextKind::Utf16Be;
  return TextKind::Bytes;
}

std::uint64_t BreakScan::count(std::size_t from, std::size_t to) const {
  if (from >= to) return 0;
  if (kind == TextKind::Bytes) return count_byte(data + from, to - from, newline);
  std::uint64_t c = 0;
  for (std::size_t p = from; p < to;) {
    const void* hit = std::memchr(data + p, newline, to - p);
    if (!hit) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    // The UTF-16LE unit 0x010A puts 0x0A at an even offset, but its next byte is 0x01, so it adds
    // 0.
    c += is_break(at);
    p = at + 1;
  }
  return c;
}

std::size_t BreakScan::find_nth(std::size_t from, std::size_t to, std::uint64_t k, std::uint64_t* seen) const {
  *seen = 0;
  if (from >= to || k == 0) return kNoBreak;
  if (kind == TextKind::Bytes) {
    std::size_t at = find_nth_byte(data + from, to - from, newline, k, seen);
    // The kernel's position is relative to data + from; adding from makes it an index into data.
    return at == kNoBreak ? kNoBreak : from + at;
  }
  std::uint64_t s = 0;
  for (std::size_t p = from; p < to;) {
    const void* hit = std::memchr(data + p, newline, to - p);
    if (!hit) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (is_break(at) && ++s == k) {
      *seen = s;
      return at;
    }
    p = at + 1;
  }
  *seen = s;
  return kNoBreak;
}

std::size_t BreakScan::find_last(std::size_t from, std::size_t to) const {
  while (to > from) {
    const void* hit = ::memrchr(data + from, newline, to - from);
    if (!hit) return kNoBreak;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (is_break(at)) return at;
    // A rejected hit becomes the new exclusive end, so the range shrinks and the loop ends.
    to = at;
  }
  return kNoBreak;
}

std::uint64_t count_newlines(TextKind kind, std::uint8_t newline, const std::uint8_t* range, std::size_t n,
                             std::uint64_t abs) {
  return BreakScan{range, n, abs, kind, newline}.count();
}

}  // namespace ombrix::bigfile
