/*
 * Turns regex matches in a block of document bytes into counted and recorded search results.
 * Byte-oriented text is matched as one block, with line numbers worked out from the newlines
 * between matches; UTF-16 text is decoded and matched a line at a time. Both paths add to a tally
 * that the caller carries from block to block, so the recording limit and the count cap apply to
 * the whole search.
 */
#include "text/utf8.h"
#include "bigfile/scan/match_block.h"

#include <algorithm>
#include <cstring>

#include "bigfile/text/codec.h"

namespace ombrix::bigfile {
namespace {

bool is_continuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

void append_lossy(std::string& out, const std::uint8_t* p, std::size_t n) {
  text::append_valid_utf8(out, p, n);
}

}  // namespace

// Needs q <= s <= n. The window opens at most 40 bytes before the match, closes at the line's end
// and spans about 400 bytes: with q = 0, s = 100 and no newline near, t is 60 and h is 460, which
// puts the match at column 40 of an ASCII preview. Both edges then step back off continuation
// bytes so that no character is cut.
void byte_preview(const std::uint8_t* block, std::size_t n, std::size_t q, std::size_t s, std::uint8_t newline,
                  std::string& preview, std::uint64_t& preview_col) {
  std::size_t t = s - q <= kMatchPreviewBefore ? q : s - kMatchPreviewBefore;
  std::size_t limit = std::min<std::size_t>(s + kMatchPreviewBytes, n);
  std::size_t h = limit;
  if (s < limit)
    if (const void* hit = std::memchr(block + s, newline, limit - s))
      h = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - block);
  h = std::min<std::size_t>(h, t + kMatchPreviewBytes);
  while (t > q && is_continuation(block[t])) --t;
  while (h > s && h < n && is_continuation(block[h])) --h;
  // Dropping the carriage return can move h before the match: a match on the newline of "a\r\n"
  // has s = 2 while h becomes 1, so the split point below is clamped to h.
  if (h > t && block[h - 1] == 0x0D) --h;
  preview.clear();
  // Decoded in two parts, so that the column counts the preview's own UTF-8 bytes even
  // where invalid bytes before the match became U+FFFD.
  std::size_t mid = std::clamp(s, t, std::max(t, h));
  append_lossy(preview, block + t, mid - t);
  preview_col = preview.size();
  if (h > mid) append_lossy(preview, block + mid, h - mid);
}

Result<bool> match_block(const BlockMatcher& m, const std::uint8_t* block, std::size_t n, LineNo first_line,
                         std::uint8_t newline, SearchTally& tally) {
  std::size_t p = 0, q = 0;
  std::uint64_t line = first_line.value;
  query::MatchIterator it(*m.matcher.regex, m.scratch, block, n);
  for (;;) {
    if (m.cancel.cancelled()) return false;
    auto next = it.next();
    if (!next) return next.error();
    if (!*next) break;
    const query::Span match = **next;
    if (match.start == match.end && match.start == n) break;  // the next block reports it
    ++tally.total;
    if (tally.matches.size() < tally.limit) {
      if (match.start > p) {
        std::uint64_t breaks = count_byte(block + p, match.start - p, newline);
        if (breaks) {
          line += breaks;
          const void* last = ::memrchr(block + p, newline, match.start - p);
          q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(last) - block) + 1;
        }
      }
      p = match.start;
      BigMatch found;
      found.line = LineNo(line);
      found.col = match.start - q;
      found.len = match.end - match.start;
      byte_preview(block, n, q, match.start, newline, found.preview, found.preview_col);
      tally.matches.push_back(std::move(found));
    } else {
      tally.truncated = true;
    }
    if (tally.total > MATCH_COUNT_CAP) return false;
  }
  return true;
}

// Columns and lengths are bytes of the decoded text, not of the UTF-16 block. Each line is matched
// by itself, so no match spans two lines.
Result<bool> match_utf16_lines(const BlockMatcher& m, const std::uint8_t* block, std::size_t n, TextKind kind,
                               std::uint8_t newline, std::uint64_t& stream_pos, LineNo& line, SearchTally& tally) {
  BreakScan scan{block, n, stream_pos, kind, newline};
  std::string text;
  std::size_t from = 0;
  bool go_on = true;
  while (go_on && from < n) {
    std::size_t at = scan.find_next(from, n);
    bool ended = at != kNoBreak;
    std::size_t to = ended ? at : n;
    text.clear();
    decode_line(text, block + from, to - from, ended, line.value, newline, kind);
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    query::MatchIterator it(*m.matcher.regex, m.scratch, t, text.size());
    for (;;) {
      if (m.cancel.cancelled()) return false;
      auto next = it.next();
      if (!next) return next.error();
      if (!*next) break;
      const query::Span match = **next;
      ++tally.total;
      if (tally.matches.size() < tally.limit) {
        std::size_t i = match.start > kMatchPreviewBefore ? match.start - kMatchPreviewBefore : 0;
        while (i > 0 && is_continuation(t[i])) --i;
        std::size_t j = std::min<std::size_t>(i + kMatchPreviewBytes, text.size());
        while (j > 0 && j < text.size() && is_continuation(t[j])) --j;
        // Holds j at or after the match start, which is never below i, so the unsigned length j -
        // i cannot wrap.
        j = std::max(j, match.start);
        BigMatch found;
        found.line = line;
        found.col = match.start;
        found.len = match.end - match.start;
        found.preview = text.substr(i, j - i);
        found.preview_col = match.start - i;
        tally.matches.push_back(std::move(found));
      } else {
        tally.truncated = true;
      }
      if (tally.total > MATCH_COUNT_CAP) {
        go_on = false;
        break;
      }
    }
    // A last piece without a break keeps its line number, and the next block goes on from there.
    if (ended) line = LineNo(line.value + 1);
    from = ended ? at + 1 : n;
  }
  stream_pos += n;
  return go_on;
}

}  // namespace ombrix::bigfile
