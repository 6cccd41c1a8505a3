/*
 * Judges from a sample of bytes how a document should be read. The line ending comes from the
 * first line feed and the unit before it, or failing that from any carriage return. Separately,
 * text taken as UTF-8 goes to the legacy detector only when its ill-formed sequences outnumber the
 * well-formed multi-byte ones.
 */
#include "bigfile/text/sniff.h"

#include <cstring>

#include "text/byte_scan.h"
#include "text/encoding/sniff.h"
#include "text/utf8.h"

namespace ombrix::bigfile {

Sniffed sniff_bom_and_eol(const std::uint8_t* w, std::size_t n) {
  using text::encoding::Encoding;
  // The mark is the editor's one rule; a UTF-8 mark reads as UTF-8, as no mark does.
  auto bom = text::encoding::detect_bom(w, n);
  Encoding marked = bom ? bom->encoding : Encoding::Utf8;
  if (marked == Encoding::Utf16LE) {
    // Steps by whole units so that only low bytes are tested: the 0x0A in 00 0A is the high half
    // of U+0A00, not a break.
    for (std::size_t p = 0; p < n; p += 2) {
      if (w[p] == 0x0A && (p + 1 >= n || w[p + 1] == 0x00)) {
        if (p < 2) return {"UTF-16LE", Eol::Lf, true};
        return {"UTF-16LE", w[p - 2] == 0x0D ? Eol::CrLf : Eol::Lf, p + 1 < n};
      }
    }
    for (std::size_t p = 0; p < n; p += 2)
      if (w[p] == 0x0D && (p + 1 >= n || w[p + 1] == 0x00)) return {"UTF-16LE", Eol::Cr};
    return {"UTF-16LE", Eol::CrLf};
  }
  if (marked == Encoding::Utf16BE) {
    // Starts at 1 because the low byte comes second in each big-endian unit.
    for (std::size_t p = 1; p < n; p += 2) {
      if (w[p] == 0x0A && w[p - 1] == 0x00) {
        if (p < 2) return {"UTF-16BE", Eol::Lf, true};
        return {"UTF-16BE", w[p - 2] == 0x0D ? Eol::CrLf : Eol::Lf, true};
      }
    }
    for (std::size_t p = 1; p < n; p += 2)
      if (w[p] == 0x0D && w[p - 1] == 0x00) return {"UTF-16BE", Eol::Cr};
    return {"UTF-16BE", Eol::CrLf};
  }
  // An empty file may come without a buffer, and memchr must not be given a null pointer.
  if (n == 0) return {"UTF-8", Eol::CrLf};
  const void* lf = std::memchr(w, 0x0A, n);
  if (lf) {
    std::size_t p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - w);
    if (p == 0) return {"UTF-8", Eol::Lf, true};
    return {"UTF-8", w[p - 1] == 0x0D ? Eol::CrLf : Eol::Lf, true};
  }
  if (std::memchr(w, 0x0D, n)) return {"UTF-8", Eol::Cr};
  return {"UTF-8", Eol::CrLf};
}

std::optional<std::string> misread_encoding_of(const std::uint8_t* w, std::size_t n, bool whole) {
  std::size_t at = text::ascii_prefix(w, n);
  if (at == n) return std::nullopt;
  std::uint64_t good = 0, bad = 0;
  while (at < n) {
    std::size_t k = text::utf8_sequence_length(w + at, w + n);
    if (k == 0) {
      std::size_t skip = text::utf8_maximal_subpart(w + at, n - at);
      // A character cut by the sample's end, such as E3 81 with its third byte beyond, is no
      // evidence either way and goes uncounted.
      if (!whole && at + skip == n && text::is_valid_utf8_prefix_of_longer(w + at, n - at)) break;  // cut by the sample
      ++bad;
      at += skip;
      continue;
    }
    if (k > 1) ++good;
    at += k;
    at += text::ascii_prefix(w + at, n - at);
  }
  // A tie stays UTF-8: two good and two bad answer none, while one good and two bad go on to the
  // detector.
  if (bad == 0 || good >= bad) return std::nullopt;
  auto seen = text::encoding::detect_legacy(w, std::min(n, text::encoding::kDetectorSample), whole);
  if (seen == text::encoding::Encoding::Utf8) return std::nullopt;
  return std::string(text::encoding::encoding_name(seen));
}

}  // namespace ombrix::bigfile
