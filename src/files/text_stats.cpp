/*
 * Measures text in memory: which line break prevails, whether raw bytes look binary, and where a
 * long text is cut. EolCounter carries its counts and an undecided final CR from one feed to the
 * next, so a piece may end between CR and LF; result leaves that state unchanged.
 */
#include "files/text_stats.h"

#include <cstring>

namespace ombrix::files {

void EolCounter::feed(std::string_view piece) {
  const char* p = piece.data();
  const char* end = p + piece.size();
  if (pending_cr_ && p < end) {
    pending_cr_ = false;
    if (*p == '\n') {
      ++crlf_;
      ++p;
    } else {
      ++cr_;
    }
  }
  // Each search resumes where the last one stopped, so the text is scanned once.
  const char* next_lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  while (p < end && !done()) {
    if (next_lf && next_lf < p) next_lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    // A CR is sought only before the next LF, so breaks are taken in order: "a\r\nb\n" gives one
    // CRLF, then one LF.
    const char* stop = next_lf ? next_lf : end;
    const char* r = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)));
    if (r) {
      if (r + 1 == end) {
        pending_cr_ = true;
        p = end;
      } else if (r[1] == '\n') {
        ++crlf_;
        p = r + 2;
      } else {
        ++cr_;
        p = r + 1;
      }
    } else if (next_lf) {
      ++lf_;
      p = next_lf + 1;
    } else {
      break;
    }
  }
}

EolStats EolCounter::result() const {
  std::size_t lf = lf_, cr = cr_, crlf = crlf_;
  if (pending_cr_ && !done()) ++cr;  // a CR that ends the text
  std::string_view eol = "CRLF";
  // CRLF wins its ties, and LF wins a tie with CR: 3 LF, 3 CR and 2 CRLF give "LF". A text without
  // breaks keeps "CRLF".
  if (crlf > 0 && crlf >= lf && crlf >= cr) eol = "CRLF";
  else if (cr > lf) eol = "CR";
  else if (lf > 0) eol = "LF";
  int kinds = (lf > 0) + (cr > 0) + (crlf > 0);
  return {eol, kinds >= 2};
}

EolStats eol_statistics(std::string_view text) {
  EolCounter counter;
  counter.feed(text);
  return counter.result();
}

bool looks_binary(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return false;
  if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) return false;
  std::size_t sample = n < kBinarySample ? n : kBinarySample;
  if (!std::memchr(bytes, 0, sample)) return false;
  if (n < 8) return true;
  std::size_t pairs = sample / 2, le = 0, be = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    std::uint8_t b0 = bytes[2 * i], b1 = bytes[2 * i + 1];
    if (b0 >= 1 && b0 <= 127 && b1 == 0) ++le;
    if (b0 == 0 && b1 >= 1 && b1 <= 127) ++be;
  }
  // Pairs of an ASCII byte and a zero suggest UTF-16 without a mark, hence text. At least nine
  // tenths must agree on one byte order: of 8 pairs, 7 are too few, as 70 is below 72.
  return !(10 * le >= 9 * pairs || 10 * be >= 9 * pairs);
}

std::optional<std::size_t> split_point(std::string_view text, std::uint64_t head) {
  return split_point(text, text.size(), head);
}

std::optional<std::size_t> split_point(std::string_view text, std::size_t length, std::uint64_t head) {
  // Comparing with a quarter of the length cannot overflow, whatever the head.
  if (head == 0 || head > length / 4) return std::nullopt;
  std::size_t h = static_cast<std::size_t>(head);
  if (text.size() <= h) return std::nullopt;
  // For a head of 10 this looks at bytes 9 down to 5; a line feed at 7 gives a cut at 8.
  for (std::size_t pos = h; pos-- > h / 2;)
    if (text[pos] == '\n') return pos + 1;
  // Without such a line feed, the cut steps back from `h` while it would split a UTF-8 character
  // or a CRLF.
  std::size_t cut = h;
  auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  while (cut > 0 && (continuation(cut) || (text[cut - 1] == '\r' && text[cut] == '\n'))) --cut;
  return cut;
}

}  // namespace ombrix::files
