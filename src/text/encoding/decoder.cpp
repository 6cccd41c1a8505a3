#include "text/encoding/decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "text/byte_words.h"
#include "text/encoding/tables.h"
#include "text/utf8.h"

namespace ombrix::text::encoding {
namespace {

static_assert(std::endian::native == std::endian::little, "the packed UTF-8 stores assume little-endian");

// Copies the ASCII run at in[i..n) to o, eight bytes at a time, and returns the position
// after it. Stores may run up to eight bytes past the output's end: max_decoded_length
// leaves room for that.
inline std::size_t copy_ascii(const std::uint8_t* in, std::size_t i, std::size_t n, char*& o) {
  while (i + 8 <= n) {
    std::uint64_t w = load64(in + i);
    std::memcpy(o, &w, 8);
    if (std::uint64_t high = w & kHighBits) {
      std::size_t k = static_cast<std::size_t>(std::countr_zero(high)) / 8;
      o += k;
      return i + k;
    }
    o += 8;
    i += 8;
  }
  while (i < n && in[i] < 0x80) *o++ = static_cast<char>(in[i++]);
  return i;
}

inline bool in_range(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// A code point's UTF-8 bytes packed little-endian in the low three bytes, the length in the top
// byte, and bit 31 set for a byte that has no character (stored as U+FFFD).
constexpr std::uint32_t kUnmapped = 0x80000000u;

// Only for code points of the Basic Multilingual Plane: three bytes at most.
std::uint32_t pack_utf8(std::uint32_t cp) {
  char buf[4];
  char* end = put_utf8(buf, cp);
  std::uint32_t v = 0;
  std::memcpy(&v, buf, static_cast<std::size_t>(end - buf));
  return v | (static_cast<std::uint32_t>(end - buf) << 24);
}

inline void store_packed(char*& o, std::uint32_t v) {
  std::memcpy(o, &v, 4);
  o += (v >> 24) & 0x7F;
}

using PackedTable = std::array<std::uint32_t, 256>;

const PackedTable& single_byte_table(Encoding encoding) {
  static std::array<PackedTable, tables::kSingleByteEncodingCount> packed;
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t e = 0; e < tables::kSingleByteEncodingCount; ++e) {
      const std::uint16_t* index = tables::kSingleByte[tables::kSingleByteEncodings[e].index];
      for (std::size_t b = 0; b < 128; ++b) packed[e][b] = pack_utf8(static_cast<std::uint32_t>(b));
      for (std::size_t b = 0; b < 128; ++b)
        packed[e][128 + b] = index[b] ? pack_utf8(index[b]) : (pack_utf8(0xFFFD) | kUnmapped);
    }
  });
  std::size_t e = static_cast<std::size_t>(encoding) - static_cast<std::size_t>(Encoding::Ibm866);
  return packed[e];
}

// An index with every entry already in packed UTF-8 form.
template <class T>
std::vector<std::uint32_t> pack_index(const T* index, std::size_t n) {
  std::vector<std::uint32_t> out(n);
  for (std::size_t p = 0; p < n; ++p) out[p] = index[p] ? pack_utf8(index[p]) : kUnmapped;
  return out;
}

const std::vector<std::uint32_t>& jis0208_table() {
  static const auto t = pack_index(tables::kJis0208, tables::kJis0208Size);
  return t;
}

const std::vector<std::uint32_t>& euc_kr_table() {
  static const auto t = pack_index(tables::kEucKr, tables::kEucKrSize);
  return t;
}

const std::vector<std::uint32_t>& gb18030_table() {
  static const auto t = pack_index(tables::kGb18030, tables::kGb18030Size);
  return t;
}

DecodeStats decode_single_byte(Encoding encoding, const std::uint8_t* __restrict in, std::size_t n,
                               char* __restrict out) {
  const std::uint32_t* table = single_byte_table(encoding).data();
  char* o = out;
  std::uint32_t errors = 0;
  std::size_t i = 0;
  // Each round copies the ASCII bytes up to the next other byte with one store, then that byte.
  while (i + 8 <= n) {
    std::uint64_t w = load64(in + i);
    std::memcpy(o, &w, 8);
    std::uint64_t high = w & kHighBits;
    if (!high) {
      o += 8;
      i += 8;
      continue;
    }
    std::size_t k = static_cast<std::size_t>(std::countr_zero(high)) / 8;
    o += k;
    std::uint32_t v = table[in[i + k]];
    store_packed(o, v);
    errors |= v;
    i += k + 1;
  }
  for (; i < n; ++i) {
    std::uint32_t v = table[in[i]];
    store_packed(o, v);
    errors |= v;
  }
  return {static_cast<std::size_t>(o - out), (errors & kUnmapped) != 0};
}

DecodeStats decode_utf8(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  char* o = out;
  bool errors = false;
  std::size_t i = 0;
  while (i < n) {
    std::size_t valid = utf8_valid_prefix(in + i, n - i);
    std::memcpy(o, in + i, valid);
    o += valid;
    i += valid;
    if (i == n) break;
    o = put_replacement(o);
    errors = true;
    i += utf8_maximal_subpart(in + i, n - i);
  }
  return {static_cast<std::size_t>(o - out), errors};
}

DecodeStats decode_utf16(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out, bool big_endian) {
  char* o = out;
  bool errors = false;
  std::uint32_t lead_surrogate = 0;
  std::size_t i = 0;
  while (i + 1 < n) {
    std::uint32_t unit = big_endian ? (static_cast<std::uint32_t>(in[i]) << 8) | in[i + 1]
                                    : (static_cast<std::uint32_t>(in[i + 1]) << 8) | in[i];
    if (lead_surrogate) {
      std::uint32_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        o = put_utf8(o, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        i += 2;
        continue;
      }
      // The unit after a lone lead surrogate is read again on its own.
      o = put_replacement(o);
      errors = true;
      continue;
    }
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      o = put_replacement(o);
      errors = true;
    } else {
      o = put_utf8(o, unit);
    }
  }
  if (lead_surrogate || i < n) {
    o = put_replacement(o);
    errors = true;
  }
  return {static_cast<std::size_t>(o - out), errors};
}

DecodeStats decode_x_user_defined(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  char* o = out;
  for (std::size_t i = 0; i < n;) {
    if (in[i] < 0x80) {
      i = copy_ascii(in, i, n, o);
      continue;
    }
    o = put_utf8(o, 0xF780 + in[i] - 0x80);
    ++i;
  }
  return {static_cast<std::size_t>(o - out), false};
}

DecodeStats decode_replacement(std::size_t n, char* out) {
  if (n == 0) return {0, false};
  put_replacement(out);
  return {3, true};
}

// Shift_JIS, EUC-JP, Big5, EUC-KR and gb18030 share this shape: an ASCII fast path, then one
// character at a time. On an error whose second byte is ASCII, that byte is read again.

// Two-byte decoding by one lookup: every possible pair of bytes, read as one little-endian
// 16-bit number (lead + 256 * trail), maps straight to its character in packed UTF-8, or to an
// empty entry when the pair is no character (an ASCII byte, a single-byte katakana, an invalid
// byte first). The loop over Japanese text then reads four bytes for two characters and
// tests once.
// Empty entries are 0 here (every character has a length in its top byte), so the loop needs
// neither a flag mask nor a length mask.
const std::vector<std::uint32_t>& shift_jis_pairs() {
  static const std::vector<std::uint32_t> t = [] {
    std::vector<std::uint32_t> v(65536, 0);
    for (std::uint32_t b = 0x81; b <= 0xFC; ++b) {
      if (b > 0x9F && b < 0xE0) continue;
      for (std::uint32_t x = 0x40; x <= 0xFC; ++x) {
        if (x == 0x7F) continue;
        std::uint32_t pointer = (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + x - (x < 0x7F ? 0x40 : 0x41);
        std::uint32_t cp = pointer >= 8836 && pointer <= 10715 ? 0xE000 - 8836 + pointer : tables::kJis0208[pointer];
        if (cp) v[b | (x << 8)] = pack_utf8(cp);
      }
    }
    return v;
  }();
  return t;
}

DecodeStats decode_shift_jis(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  const std::uint32_t* pairs = shift_jis_pairs().data();
  char* o = out;
  bool errors = false;
  std::size_t i = 0;
  while (i < n) {
    // Runs of kana and kanji, four at a time while all four take three bytes in UTF-8.
    while (i + 7 < n) {
      std::uint64_t eight;
      std::memcpy(&eight, in + i, 8);
      std::uint32_t v1 = pairs[eight & 0xFFFF], v2 = pairs[(eight >> 16) & 0xFFFF];
      std::uint32_t v3 = pairs[(eight >> 32) & 0xFFFF], v4 = pairs[eight >> 48];
      if ((v1 & v2 & v3 & v4) >> 24 != 3) break;  // an empty entry or a shorter character
      std::memcpy(o, &v1, 4);
      std::memcpy(o + 3, &v2, 4);
      std::memcpy(o + 6, &v3, 4);
      std::memcpy(o + 9, &v4, 4);
      o += 12;
      i += 8;
    }
    // Other runs of two-byte characters, two at a time.
    while (i + 3 < n) {
      std::uint32_t four;
      std::memcpy(&four, in + i, 4);
      std::uint32_t v1 = pairs[four & 0xFFFF];
      std::uint32_t v2 = pairs[four >> 16];
      // v - 1 has its top bit set only for an empty entry.
      if (((v1 - 1) | (v2 - 1)) & 0x80000000u) break;
      std::memcpy(o, &v1, 4);
      if ((v1 & v2) >> 24 == 3) {
        // Kana and kanji are three bytes each: a predicted constant step keeps the next store
        // addresses from waiting on these table loads.
        std::memcpy(o + 3, &v2, 4);
        o += 6;
      } else {
        o += v1 >> 24;
        std::memcpy(o, &v2, 4);
        o += v2 >> 24;
      }
      i += 4;
    }
    // The runs above may have taken the input to its very end.
    if (i == n) break;
    if (i + 1 < n) {
      std::uint32_t v = pairs[in[i] | (static_cast<std::uint32_t>(in[i + 1]) << 8)];
      if (v) {
        std::memcpy(o, &v, 4);
        o += v >> 24;
        i += 2;
        continue;
      }
    }
    std::uint8_t b = in[i];
    if (b < 0x80) {
      i = copy_ascii(in, i, n, o);
      continue;
    }
    if (in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC)) {
      // A lead byte whose pair is not a character (or that ends the input).
      o = put_replacement(o);
      errors = true;
      i += (i + 1 < n && in[i + 1] >= 0x80) ? 2 : 1;
      continue;
    }
    if (b == 0x80) {
      o = put_utf8(o, 0x80);
    } else if (in_range(b, 0xA1, 0xDF)) {
      o = put_utf8(o, 0xFF61 - 0xA1 + b);
    } else {
      o = put_replacement(o);
      errors = true;
    }
    ++i;
  }
  return {static_cast<std::size_t>(o - out), errors};
}

DecodeStats decode_euc_jp(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  const std::uint32_t* jis = jis0208_table().data();
  char* o = out;
  bool errors = false;
  auto fail = [&] {
    o = put_replacement(o);
    errors = true;
  };
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = in[i];
    if (b < 0x80) {
      i = copy_ascii(in, i, n, o);
      continue;
    }
    if (b != 0x8E && b != 0x8F && !in_range(b, 0xA1, 0xFE)) {
      fail();
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      fail();
      break;
    }
    std::uint8_t t = in[i + 1];
    if (b == 0x8E && in_range(t, 0xA1, 0xDF)) {
      o = put_utf8(o, 0xFF61 - 0xA1 + t);
      i += 2;
      continue;
    }
    if (b == 0x8F && in_range(t, 0xA1, 0xFE)) {
      // JIS X 0212: the second byte becomes the lead of a two-byte pair.
      if (i + 2 >= n) {
        fail();
        break;
      }
      std::uint8_t u = in[i + 2];
      std::uint32_t cp = in_range(u, 0xA1, 0xFE) ? tables::kJis0212[(t - 0xA1) * 94 + u - 0xA1] : 0;
      if (cp) {
        o = put_utf8(o, cp);
        i += 3;
        continue;
      }
      fail();
      i += u < 0x80 ? 2 : 3;
      continue;
    }
    if (in_range(b, 0xA1, 0xFE) && in_range(t, 0xA1, 0xFE)) {
      std::uint32_t v = jis[(b - 0xA1) * 94 + t - 0xA1];
      if (!(v & kUnmapped)) {
        store_packed(o, v);
        i += 2;
        continue;
      }
    }
    fail();
    i += t < 0x80 ? 1 : 2;
  }
  return {static_cast<std::size_t>(o - out), errors};
}

// The loop of the two-byte encodings whose lead bytes are 0x81 to 0xFE (Big5, EUC-KR): ASCII
// copied in runs; a byte that is no lead, or a lead that ends the input, one U+FFFD; a pair
// that is no character one U+FFFD, spending the trail byte too unless it is ASCII (which then
// stands for itself). `pair(o, lead, trail)` writes the pair's character at `o` and returns
// where it ends, or nullptr when the pair has none.
template <class Pair>
DecodeStats decode_double_byte(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out, Pair&& pair) {
  char* o = out;
  bool errors = false;
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = in[i];
    if (b < 0x80) {
      i = copy_ascii(in, i, n, o);
      continue;
    }
    if (!in_range(b, 0x81, 0xFE)) {
      o = put_replacement(o);
      errors = true;
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      o = put_replacement(o);
      errors = true;
      break;
    }
    std::uint8_t t = in[i + 1];
    if (char* end = pair(o, b, t)) {
      o = end;
      i += 2;
      continue;
    }
    o = put_replacement(o);
    errors = true;
    i += t < 0x80 ? 1 : 2;
  }
  return {static_cast<std::size_t>(o - out), errors};
}

DecodeStats decode_big5(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  return decode_double_byte(in, n, out, [](char* o, std::uint8_t b, std::uint8_t t) -> char* {
    if (!in_range(t, 0x40, 0x7E) && !in_range(t, 0xA1, 0xFE)) return nullptr;
    std::uint32_t offset = t < 0x7F ? 0x40 : 0x62;
    std::uint32_t pointer = (b - 0x81) * 157 + t - offset;
    // Four pointers stand for a letter with a combining mark.
    std::uint32_t mark = 0;
    switch (pointer) {
      case 1133: mark = 0x0304; break;
      case 1135: mark = 0x030C; break;
      case 1164: mark = 0x0304; break;
      case 1166: mark = 0x030C; break;
      default: break;
    }
    if (mark) return put_utf8(put_utf8(o, pointer < 1160 ? 0x00CA : 0x00EA), mark);
    std::uint32_t cp = tables::kBig5[pointer];
    return cp ? put_utf8(o, cp) : nullptr;
  });
}

DecodeStats decode_euc_kr(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  const std::uint32_t* table = euc_kr_table().data();
  return decode_double_byte(in, n, out, [table](char* o, std::uint8_t b, std::uint8_t t) -> char* {
    std::uint32_t v = in_range(t, 0x41, 0xFE) ? table[(b - 0x81) * 190 + t - 0x41] : kUnmapped;
    if (v & kUnmapped) return nullptr;
    store_packed(o, v);
    return o;
  });
}

std::uint32_t gb18030_ranges_code_point(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;
  const auto* begin = tables::kGb18030Ranges;
  const auto* end = begin + tables::kGb18030RangeCount;
  const auto* it = std::upper_bound(begin, end, pointer,
                                    [](std::uint32_t p, const tables::Gb18030Range& r) { return p < r.pointer; });
  --it;
  return it->code_point + pointer - it->pointer;
}

DecodeStats decode_gb18030(const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  const std::uint32_t* table = gb18030_table().data();
  char* o = out;
  bool errors = false;
  auto fail = [&] {
    o = put_replacement(o);
    errors = true;
  };
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = in[i];
    if (b < 0x80) {
      i = copy_ascii(in, i, n, o);
      continue;
    }
    if (b == 0x80) {
      o = put_utf8(o, 0x20AC);
      ++i;
      continue;
    }
    if (b == 0xFF) {
      fail();
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      fail();
      break;
    }
    std::uint8_t s = in[i + 1];
    if (in_range(s, 0x30, 0x39)) {
      // A four-byte sequence; when it breaks off, only the first byte is spent.
      if (i + 2 >= n) {
        fail();
        break;
      }
      std::uint8_t t = in[i + 2];
      if (!in_range(t, 0x81, 0xFE)) {
        fail();
        ++i;
        continue;
      }
      if (i + 3 >= n) {
        fail();
        break;
      }
      std::uint8_t u = in[i + 3];
      if (!in_range(u, 0x30, 0x39)) {
        fail();
        ++i;
        continue;
      }
      std::uint32_t pointer = (b - 0x81) * 12600u + (s - 0x30) * 1260u + (t - 0x81) * 10u + (u - 0x30);
      std::uint32_t cp = gb18030_ranges_code_point(pointer);
      i += 4;
      if (cp) o = put_utf8(o, cp);
      else fail();
      continue;
    }
    if (in_range(s, 0x40, 0x7E) || in_range(s, 0x80, 0xFE)) {
      std::uint32_t offset = s < 0x7F ? 0x40 : 0x41;
      std::uint32_t v = table[(b - 0x81) * 190 + s - offset];
      if (!(v & kUnmapped)) {
        store_packed(o, v);
        i += 2;
        continue;
      }
    }
    fail();
    i += s < 0x80 ? 1 : 2;
  }
  return {static_cast<std::size_t>(o - out), errors};
}

// ISO-2022-JP is stateful; this follows the standard's state machine closely.
class Iso2022JpDecoder {
 public:
  enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };

  // Returns the number of UTF-8 bytes written.
  DecodeStats run(const std::uint8_t* in, std::size_t n, char* out, bool last) {
    char* o = out;
    std::size_t i = 0;
    auto fail = [&] {
      o = put_replacement(o);
      errors_ = true;
    };
    while (i < n) {
      std::uint8_t b = in[i];
      switch (state_) {
        case State::Ascii:
          if (b == 0x1B) {
            state_ = State::EscapeStart;
          } else if (b <= 0x7F && b != 0x0E && b != 0x0F) {
            output_ = false;
            *o++ = static_cast<char>(b);
          } else {
            output_ = false;
            fail();
          }
          ++i;
          break;
        case State::Roman:
          if (b == 0x1B) {
            state_ = State::EscapeStart;
          } else if (b == 0x5C) {
            output_ = false;
            o = put_utf8(o, 0xA5);
          } else if (b == 0x7E) {
            output_ = false;
            o = put_utf8(o, 0x203E);
          } else if (b <= 0x7F && b != 0x0E && b != 0x0F) {
            output_ = false;
            *o++ = static_cast<char>(b);
          } else {
            output_ = false;
            fail();
          }
          ++i;
          break;
        case State::Katakana:
          if (b == 0x1B) {
            state_ = State::EscapeStart;
          } else if (in_range(b, 0x21, 0x5F)) {
            output_ = false;
            o = put_utf8(o, 0xFF61 - 0x21 + b);
          } else {
            output_ = false;
            fail();
          }
          ++i;
          break;
        case State::LeadByte:
          if (b == 0x1B) {
            state_ = State::EscapeStart;
          } else if (in_range(b, 0x21, 0x7E)) {
            output_ = false;
            lead_ = b;
            state_ = State::TrailByte;
          } else {
            output_ = false;
            fail();
          }
          ++i;
          break;
        case State::TrailByte:
          if (b == 0x1B) {
            state_ = State::EscapeStart;
            fail();
          } else if (in_range(b, 0x21, 0x7E)) {
            state_ = State::LeadByte;
            std::uint32_t cp = tables::kJis0208[(lead_ - 0x21) * 94 + b - 0x21];
            if (cp) o = put_utf8(o, cp);
            else fail();
          } else {
            state_ = State::LeadByte;
            fail();
          }
          ++i;
          break;
        case State::EscapeStart:
          if (b == 0x24 || b == 0x28) {
            lead_ = b;
            state_ = State::Escape;
            ++i;
          } else {
            // The byte is read again in the state before the escape.
            output_ = false;
            state_ = output_state_;
            fail();
          }
          break;
        case State::Escape: {
          std::uint8_t lead = lead_;
          lead_ = 0;
          bool known = true;
          State next = State::Ascii;
          if (lead == 0x28 && b == 0x42) next = State::Ascii;
          else if (lead == 0x28 && b == 0x4A) next = State::Roman;
          else if (lead == 0x28 && b == 0x49) next = State::Katakana;
          else if (lead == 0x24 && (b == 0x40 || b == 0x42)) next = State::LeadByte;
          else known = false;
          if (known) {
            ++i;
            state_ = output_state_ = next;
            if (next != State::Ascii) switched_ = true;
            bool was_output = output_;
            output_ = true;
            if (was_output) fail();
          } else {
            // The escape's second byte and this one are read again.
            --i;
            output_ = false;
            state_ = output_state_;
            fail();
          }
          break;
        }
      }
    }
    if (last) finish(o);
    return {static_cast<std::size_t>(o - out), errors_};
  }

  bool switched_out_of_ascii() const { return switched_; }
  bool had_errors() const { return errors_; }

 private:
  void finish(char*& o) {
    switch (state_) {
      case State::TrailByte:
      case State::EscapeStart:
        o = put_replacement(o);
        errors_ = true;
        break;
      case State::Escape:
        // The escape's second byte is read again in the state before the escape.
        o = put_replacement(o);
        errors_ = true;
        {
          std::uint8_t lead = lead_;
          state_ = output_state_;
          output_ = false;
          std::uint8_t again[1] = {lead};
          DecodeStats more = run(again, 1, o, true);
          o += more.length;
        }
        break;
      default:
        break;
    }
  }

  State state_ = State::Ascii;
  State output_state_ = State::Ascii;
  std::uint8_t lead_ = 0;
  bool output_ = false;
  bool errors_ = false;
  bool switched_ = false;
};

}  // namespace

DecodeStats decode_into(Encoding encoding, const std::uint8_t* __restrict in, std::size_t n, char* __restrict out) {
  switch (encoding) {
    case Encoding::Utf8: return decode_utf8(in, n, out);
    case Encoding::Utf16LE: return decode_utf16(in, n, out, false);
    case Encoding::Utf16BE: return decode_utf16(in, n, out, true);
    case Encoding::Gbk:
    case Encoding::Gb18030: return decode_gb18030(in, n, out);
    case Encoding::Big5: return decode_big5(in, n, out);
    case Encoding::EucJp: return decode_euc_jp(in, n, out);
    case Encoding::Iso2022Jp: {
      Iso2022JpDecoder d;
      return d.run(in, n, out, true);
    }
    case Encoding::ShiftJis: return decode_shift_jis(in, n, out);
    case Encoding::EucKr: return decode_euc_kr(in, n, out);
    case Encoding::Replacement: return decode_replacement(n, out);
    case Encoding::XUserDefined: return decode_x_user_defined(in, n, out);
    default: return decode_single_byte(encoding, in, n, out);
  }
}

bool decode_append(Encoding encoding, const std::uint8_t* in, std::size_t n, std::string& out) {
  std::size_t old = out.size();
  out.resize(old + max_decoded_length(n));
  DecodeStats stats = decode_into(encoding, in, n, out.data() + old);
  out.resize(old + stats.length);
  return stats.had_errors;
}

Decoded decode(Encoding encoding, std::string_view bytes) {
  Decoded result;
  result.had_errors =
      decode_append(encoding, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), result.text);
  return result;
}

bool reads_as_iso2022jp(const std::uint8_t* in, std::size_t n, bool last) {
  Iso2022JpDecoder d;
  auto buffer = std::make_unique<char[]>(max_decoded_length(n));
  d.run(in, n, buffer.get(), last);
  return !d.had_errors() && d.switched_out_of_ascii();
}

}  // namespace ombrix::text::encoding
