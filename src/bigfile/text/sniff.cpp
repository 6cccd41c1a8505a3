#include "bigfile/text/sniff.h"

#include <cstring>

namespace ombrix::bigfile {

Sniffed sniff_bom_and_eol(const std::uint8_t* w, std::size_t n) {
  if (n >= 2 && w[0] == 0xFF && w[1] == 0xFE) {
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
  if (n >= 2 && w[0] == 0xFE && w[1] == 0xFF) {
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

}  // namespace ombrix::bigfile
