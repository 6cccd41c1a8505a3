/*
 * Validates and decodes UTF-8, skipping ASCII runs 32 or 8 bytes at a time. The validator answers
 * where the first ill-formed or cut-off sequence starts; the sample check then asks whether the
 * remainder is merely cut short, and the decoder handles one character per call. lead_of serves
 * those two and the subpart length, while the validator spells the same ranges inline, so both
 * places must agree.
 */
#include "files/encoding/utf8.h"

#include <bit>
#include <cstring>

namespace ombrix::files::encoding {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The byte range that the second byte of a sequence with this lead must fall in; the later
// continuation bytes are always 0x80..0xBF. Leads that cannot start a sequence have needed 0.
struct Lead {
  std::uint8_t needed;
  std::uint8_t lower;
  std::uint8_t upper;
};

inline Lead lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  // The narrowed second byte keeps out overlong forms (E0, F0), surrogates (ED) and values above
  // U+10FFFF (F4).
  if (b >= 0xE0 && b <= 0xEF) return {2, static_cast<std::uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
                                      static_cast<std::uint8_t>(b == 0xED ? 0x9F : 0xBF)};
  if (b >= 0xF0 && b <= 0xF4) return {3, static_cast<std::uint8_t>(b == 0xF0 ? 0x90 : 0x80),
                                      static_cast<std::uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0, 0};
}

}  // namespace

std::size_t ascii_prefix(const std::uint8_t* in, std::size_t n) {
  std::size_t i = 0;
  while (i + 32 <= n) {
    std::uint64_t a = load64(in + i), b = load64(in + i + 8), c = load64(in + i + 16), d = load64(in + i + 24);
    // Leaves i where it is, so that the 8-byte loop finds the exact byte.
    if ((a | b | c | d) & kHighBits) break;
    i += 32;
  }
  while (i + 8 <= n) {
    std::uint64_t w = load64(in + i) & kHighBits;
    if (w) {
      static_assert(std::endian::native == std::endian::little);
      // In a little-endian load the lowest set bit belongs to the earliest byte: if byte 2 is the
      // first non-ASCII one, bit 23 is the lowest and 23 / 8 gives 2.
      return i + static_cast<std::size_t>(std::countr_zero(w)) / 8;
    }
    i += 8;
  }
  while (i < n && in[i] < 0x80) ++i;
  return i;
}

std::size_t utf8_valid_prefix(const std::uint8_t* in, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b0 = in[i];
    if (b0 < 0x80) {
      i += ascii_prefix(in + i, n - i);
      continue;
    }
    if (b0 < 0xC2) return i;
    if (b0 < 0xE0) {
      // Returning i, not i + 1, leaves the whole sequence out of the prefix, also when the input
      // ends inside it.
      if (i + 1 >= n || (in[i + 1] & 0xC0) != 0x80) return i;
      i += 2;
      continue;
    }
    if (b0 < 0xF0) {
      if (i + 2 >= n) return i;
      std::uint8_t b1 = in[i + 1];
      std::uint8_t lower = b0 == 0xE0 ? 0xA0 : 0x80, upper = b0 == 0xED ? 0x9F : 0xBF;
      if (b1 < lower || b1 > upper || (in[i + 2] & 0xC0) != 0x80) return i;
      i += 3;
      continue;
    }
    if (b0 < 0xF5) {
      if (i + 3 >= n) return i;
      std::uint8_t b1 = in[i + 1];
      std::uint8_t lower = b0 == 0xF0 ? 0x90 : 0x80, upper = b0 == 0xF4 ? 0x8F : 0xBF;
      if (b1 < lower || b1 > upper || (in[i + 2] & 0xC0) != 0x80 || (in[i + 3] & 0xC0) != 0x80) return i;
      i += 4;
      continue;
    }
    return i;
  }
  return i;
}

std::size_t utf8_maximal_subpart(const std::uint8_t* in, std::size_t n) {
  if (n == 0) return 0;
  Lead lead = lead_of(in[0]);
  if (lead.needed == 0) return 1;
  std::size_t k = 1;
  // E2 82 41 gives 2, since 41 is outside the range; F0 80 gives 1, since 80 is below 90.
  for (std::size_t j = 1; j <= lead.needed; ++j) {
    if (j >= n) return k;
    std::uint8_t b = in[j];
    std::uint8_t lower = j == 1 ? lead.lower : 0x80, upper = j == 1 ? lead.upper : 0xBF;
    if (b < lower || b > upper) return k;
    ++k;
  }
  return k;
}

bool is_valid_utf8_prefix_of_longer(const std::uint8_t* in, std::size_t n) {
  std::size_t valid = utf8_valid_prefix(in, n);
  if (valid == n) return true;
  // What is left must be one sequence that only the end of the sample cut short.
  std::size_t rest = n - valid;
  Lead lead = lead_of(in[valid]);
  // E2 82 passes: 2 bytes are left, 2 are needed after the lead, and both are well-formed so far.
  // C3 41 fails, as its 2 bytes exceed the 1 needed.
  return lead.needed != 0 && rest <= lead.needed && utf8_maximal_subpart(in + valid, rest) == rest;
}

// pos must be below text.size(), because the first byte is read unchecked.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
  std::size_t left = text.size() - pos;
  std::uint8_t b0 = p[0];
  if (b0 < 0x80) {
    pos += 1;
    return b0;
  }
  Lead lead = lead_of(b0);
  if (lead.needed != 0 && left > lead.needed) {
    std::uint8_t b1 = p[1];
    if (b1 >= lead.lower && b1 <= lead.upper) {
      // Keeps the lead's payload bits: for E2 82 AC, 0x3F >> 2 is 0x0F, which leaves 2; the next
      // bytes make it 0x82, then 0x20AC.
      char32_t cp = b0 & (0x3F >> lead.needed);
      cp = (cp << 6) | (b1 & 0x3F);
      bool ok = true;
      for (std::size_t j = 2; j <= lead.needed; ++j) {
        if ((p[j] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (p[j] & 0x3F);
      }
      if (ok) {
        pos += 1 + lead.needed;
        return cp;
      }
    }
  }
  pos += utf8_maximal_subpart(p, left);
  return 0xFFFD;
}

}  // namespace ombrix::files::encoding
