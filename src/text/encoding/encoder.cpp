/*
 * Turns UTF-8 text into the bytes of another encoding and counts the characters that have none
 * there. The entry point at the end picks one routine per encoding; most of them share one loop
 * that copies ASCII runs, reads the next character and hands it to a small callback, which writes
 * bytes or returns false. ISO-2022-JP and UTF-16 run loops of their own, since ASCII does not pass
 * through them untouched. Output gathers in a chunk buffer that empties into the caller's string.
 * The lookup tables are decoding indexes turned round on first use and then shared by later calls.
 */
#include "text/encoding/encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "text/byte_scan.h"
#include "text/encoding/tables.h"
#include "text/utf8.h"

namespace ombrix::text::encoding {
namespace {

// Output in fixed chunks; nothing is kept when there is no destination.
class ChunkWriter {
 public:
  // Without a destination the buffer stays null and each put returns before touching it, so a
  // caller can count unmappable characters without producing bytes.
  explicit ChunkWriter(std::string* out) : out_(out) {
    if (out_) buffer_ = std::make_unique<char[]>(kEncoderChunk);
  }
  // The encoders do not flush by hand: the last partial chunk reaches the string when the writer
  // goes out of scope.
  ~ChunkWriter() { flush(); }

  void put(std::uint8_t b) {
    if (!out_) return;
    if (used_ == kEncoderChunk) flush();
    buffer_[used_++] = static_cast<char>(b);
  }
  // Flushes early when a single place is left, because the pair is written without a second check:
  // at 65535 used bytes, those go out first.
  void put(std::uint8_t a, std::uint8_t b) {
    if (!out_) return;
    if (used_ + 2 > kEncoderChunk) flush();
    buffer_[used_] = static_cast<char>(a);
    buffer_[used_ + 1] = static_cast<char>(b);
    used_ += 2;
  }
  // Splits a run across chunks: 70000 bytes into an empty buffer fill 65536, flush, and leave 4464
  // waiting.
  void put_bytes(const char* p, std::size_t n) {
    if (!out_) return;
    while (n) {
      if (used_ == kEncoderChunk) flush();
      std::size_t k = std::min(n, kEncoderChunk - used_);
      std::memcpy(buffer_.get() + used_, p, k);
      used_ += k;
      p += k;
      n -= k;
    }
  }
  void flush() {
    if (out_ && used_) out_->append(buffer_.get(), used_);
    used_ = 0;
  }

 private:
  std::string* out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Keeps a count of all misses but the details of the first alone; the old value of the counter
// tells which one that is.
struct Report {
  Unmappable u;
  void unmappable(char32_t cp, std::size_t offset) {
    if (u.count++ == 0) {
      u.first = cp;
      u.first_offset = offset;
    }
  }
};

// Code point -> pointer + 1 for the Basic Multilingual Plane (0 = none).
using BmpTable = std::vector<std::uint16_t>;

// Inverts a pointer-to-code-point index. Where a code point occurs twice the lowest pointer stays,
// unless last_wins accepts it; both callbacks may be null. The largest index has 23940 entries, so
// pointer + 1 fits in 16 bits. Code points above 0xFFFF are dropped here, which is why Big5 keeps
// a second list.
template <class Index>
BmpTable build_bmp_table(const Index* index, std::size_t size, bool (*skip)(std::size_t), bool last_wins(std::uint32_t)) {
  // With 65536 entries, a lookup needs no check beyond cp <= 0xFFFF.
  BmpTable table(0x10000, 0);
  for (std::size_t p = 0; p < size; ++p) {
    std::uint32_t cp = index[p];
    if (!cp || cp > 0xFFFF || (skip && skip(p))) continue;
    if (table[cp] == 0 || (last_wins && last_wins(cp))) table[cp] = static_cast<std::uint16_t>(p + 1);
  }
  return table;
}

// Shared by EUC-JP and ISO-2022-JP. As with the other tables, the local static is built once, even
// if several threads ask first.
const BmpTable& jis0208_pointers() {
  static const BmpTable t = build_bmp_table(tables::kJis0208, tables::kJis0208Size, nullptr, nullptr);
  return t;
}

// Shift_JIS leaves out the NEC selection of IBM extensions, which the index repeats later.
const BmpTable& shift_jis_pointers() {
  // Without the skip the lower of the duplicate pointers would win, and these characters would get
  // other bytes.
  static const BmpTable t = build_bmp_table(
      tables::kJis0208, tables::kJis0208Size, [](std::size_t p) { return p >= 8272 && p <= 8835; }, nullptr);
  return t;
}

const BmpTable& euc_kr_pointers() {
  static const BmpTable t = build_bmp_table(tables::kEucKr, tables::kEucKrSize, nullptr, nullptr);
  return t;
}

const BmpTable& gb18030_pointers() {
  static const BmpTable t = build_bmp_table(tables::kGb18030, tables::kGb18030Size, nullptr, nullptr);
  return t;
}

// These code points stand at two Big5 pointers, and the standard encodes them to the last one
// instead of the first.
bool big5_prefers_last(std::uint32_t cp) {
  return cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
}

// Big5 encodes nothing from the HKSCS pointers below (0xA1 - 0x81) * 157.
constexpr std::size_t kBig5FirstEncodable = (0xA1 - 0x81) * 157;

const BmpTable& big5_bmp_pointers() {
  static const BmpTable t = build_bmp_table(
      tables::kBig5, tables::kBig5Size, [](std::size_t p) { return p < kBig5FirstEncodable; }, big5_prefers_last);
  return t;
}

// Big5's characters beyond the BMP, sorted by code point.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& big5_astral_pointers() {
  static const auto t = [] {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> v;
    // Starts at the same bound as the BMP table, so both halves leave out the same pointers.
    for (std::size_t p = kBig5FirstEncodable; p < tables::kBig5Size; ++p) {
      std::uint32_t cp = tables::kBig5[p];
      if (cp > 0xFFFF) v.emplace_back(cp, static_cast<std::uint32_t>(p));
    }
    // The first pointer of each code point wins.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stable sort left equal code points in rising pointer order, so dropping all but the
    // first keeps the lowest pointer.
    v.erase(std::unique(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), v.end());
    return v;
  }();
  return t;
}

// Returns -1 for a miss on both paths. The BMP table stores pointer + 1, so its empty entry 0
// becomes -1; the sorted list stores plain pointers and needs the equality test after the search.
int big5_pointer(std::uint32_t cp) {
  if (cp <= 0xFFFF) return static_cast<int>(big5_bmp_pointers()[cp]) - 1;
  const auto& v = big5_astral_pointers();
  auto it = std::lower_bound(v.begin(), v.end(), cp, [](const auto& e, std::uint32_t c) { return e.first < c; });
  return it != v.end() && it->first == cp ? static_cast<int>(it->second) : -1;
}

// Byte + 1 for each BMP code point of a single-byte encoding (0 = none).
const std::vector<std::uint8_t>& single_byte_bytes(Encoding encoding) {
  static std::array<std::vector<std::uint8_t>, tables::kSingleByteEncodingCount> tables_by_encoding;
  static std::array<std::once_flag, tables::kSingleByteEncodingCount> once;
  // The slot is the distance from Ibm866, so the single-byte encodings must stand together in the
  // enumeration, in the order of kSingleByteEncodings. A value from outside that group would index
  // past the arrays.
  std::size_t e = static_cast<std::size_t>(encoding) - static_cast<std::size_t>(Encoding::Ibm866);
  // One flag per encoding: a 64 KiB table is built when its encoding is first used, and threads
  // arriving meanwhile wait for that one only.
  std::call_once(once[e], [e] {
    std::vector<std::uint8_t> t(0x10000, 0);
    const std::uint16_t* index = tables::kSingleByte[tables::kSingleByteEncodings[e].index];
    // Stored values run from 1 to 128, leaving 0 free for "none"; the lower byte wins a duplicate.
    for (std::size_t p = 0; p < 128; ++p)
      if (index[p] && t[index[p]] == 0) t[index[p]] = static_cast<std::uint8_t>(p + 1);
    tables_by_encoding[e] = std::move(t);
  });
  return tables_by_encoding[e];
}

// Copies the ASCII run at text[pos..] to the output and moves pos past it.
inline void copy_ascii(std::string_view text, std::size_t& pos, ChunkWriter& w) {
  std::size_t run = ascii_prefix(reinterpret_cast<const std::uint8_t*>(text.data()) + pos, text.size() - pos);
  w.put_bytes(text.data() + pos, run);
  pos += run;
}

// The next character of text that is almost always well-formed: two- and three-byte
// sequences inline, everything else through the full reader.
inline char32_t read_code_point(std::string_view text, std::size_t& pos) {
  // Needs pos < text.size(), since the lead byte is read unchecked.
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
  std::size_t left = text.size() - pos;
  std::uint8_t b0 = p[0];
  // Leads C0 and C1 could only start overlong forms, so the range begins at C2. C3 A9 gives (3 <<
  // 6) | 0x29 = U+00E9.
  if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && (p[1] & 0xC0) == 0x80) {
    pos += 2;
    return (static_cast<char32_t>(b0 & 0x1F) << 6) | (p[1] & 0x3F);
  }
  // E0 and ED are left out because their second byte has a narrower range, which excludes overlong
  // forms and surrogates. E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
  if (((b0 >= 0xE1 && b0 <= 0xEC) || b0 >= 0xEE) && b0 <= 0xEF && left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
    pos += 3;
    return (static_cast<char32_t>(b0 & 0x0F) << 12) | (static_cast<char32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  return next_code_point(text, pos);
}

// The callback sees no code point below 0x80, so this loop suits only encodings that keep ASCII
// bytes as they are. It must either write the whole character and return true, or write nothing
// and return false.
template <class EncodeOne>
Unmappable encode_with(std::string_view text, std::string* out, EncodeOne&& encode_one) {
  ChunkWriter w(out);
  Report r;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<std::uint8_t>(text[pos]) < 0x80) {
      copy_ascii(text, pos, w);
      continue;
    }
    // Saved before the read moves pos, so that a miss is reported at the character's first byte.
    std::size_t at = pos;
    char32_t cp = read_code_point(text, pos);
    if (!encode_one(cp, w)) r.unmappable(cp, at);
  }
  return r.u;
}

Unmappable encode_single_byte(Encoding encoding, std::string_view text, std::string* out) {
  const auto& bytes = single_byte_bytes(encoding);
  return encode_with(text, out, [&](char32_t cp, ChunkWriter& w) {
    if (cp > 0xFFFF || !bytes[cp]) return false;
    // Undoes the + 1 and moves into the upper half: in windows-1252 the euro sign is entry 0,
    // stored as 1, and comes out as 0x80.
    w.put(static_cast<std::uint8_t>(bytes[cp] - 1 + 0x80));
    return true;
  });
}

Unmappable encode_x_user_defined(std::string_view text, std::string* out) {
  return encode_with(text, out, [](char32_t cp, ChunkWriter& w) {
    if (cp < 0xF780 || cp > 0xF7FF) return false;
    // U+F780..U+F7FF map straight onto 0x80..0xFF, so U+F7A5 becomes 0xA5.
    w.put(static_cast<std::uint8_t>(cp - 0xF780 + 0x80));
    return true;
  });
}

Unmappable encode_shift_jis(std::string_view text, std::string* out) {
  const BmpTable& pointers = shift_jis_pointers();
  return encode_with(text, out, [&](char32_t cp, ChunkWriter& w) {
    if (cp == 0x80) {
      w.put(0x80);
      return true;
    }
    // The yen sign and the overline take the bytes that ASCII backslash and tilde are also copied
    // to, so the two cannot be told apart in the output.
    if (cp == 0xA5) {
      w.put(0x5C);
      return true;
    }
    if (cp == 0x203E) {
      w.put(0x7E);
      return true;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      // Half-width katakana take one byte each, 0xA1 to 0xDF.
      w.put(static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1));
      return true;
    }
    // The minus sign is looked up as the full-width hyphen-minus. cp is the callback's own copy,
    // so a miss would still be reported under the original character.
    if (cp == 0x2212) cp = 0xFF0D;
    if (cp > 0xFFFF || !pointers[cp]) return false;
    std::uint32_t pointer = pointers[cp] - 1u;
    std::uint32_t lead = pointer / 188, trail = pointer % 188;
    // The lead jumps from 0x9F to 0xE0, clear of the single-byte katakana, and the trail skips
    // 0x7F. U+3042 has pointer 283: lead 1, trail 95, giving 82 A0.
    std::uint32_t lead_offset = lead < 0x1F ? 0x81 : 0xC1, offset = trail < 0x3F ? 0x40 : 0x41;
    w.put(static_cast<std::uint8_t>(lead + lead_offset), static_cast<std::uint8_t>(trail + offset));
    return true;
  });
}

Unmappable encode_euc_jp(std::string_view text, std::string* out) {
  const BmpTable& pointers = jis0208_pointers();
  return encode_with(text, out, [&](char32_t cp, ChunkWriter& w) {
    if (cp == 0xA5) {
      w.put(0x5C);
      return true;
    }
    if (cp == 0x203E) {
      w.put(0x7E);
      return true;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      // Half-width katakana need the prefix 0x8E here, unlike in Shift_JIS.
      w.put(0x8E, static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1));
      return true;
    }
    if (cp == 0x2212) cp = 0xFF0D;
    if (cp > 0xFFFF || !pointers[cp]) return false;
    std::uint32_t pointer = pointers[cp] - 1u;
    // Rows of 94, both bytes from 0xA1: pointer 283 is row 3, cell 1, giving A4 A2.
    w.put(static_cast<std::uint8_t>(pointer / 94 + 0xA1), static_cast<std::uint8_t>(pointer % 94 + 0xA1));
    return true;
  });
}

// Writes 7-bit output in which escape sequences select the character set, so even an ASCII letter
// may need a switch first. A character causes at most one switch: the second pass either writes it
// or reports it.
Unmappable encode_iso2022jp(std::string_view text, std::string* out) {
  enum class State { Ascii, Roman, Jis0208 };
  const BmpTable& pointers = jis0208_pointers();
  ChunkWriter w(out);
  Report r;
  State state = State::Ascii;
  auto escape = [&](std::uint8_t a, std::uint8_t b) {
    w.put(0x1B);
    w.put(a, b);
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    char32_t cp = next_code_point(text, pos);
    // Each character may first need a switch of state; the loop body then runs again.
    for (;;) {
      // These controls would be read as shifts or escapes in the output. In the Jis0208 state they
      // first fall through to the switch to ASCII and are refused on the next pass.
      if ((state == State::Ascii || state == State::Roman) && (cp == 0x0E || cp == 0x0F || cp == 0x1B)) {
        r.unmappable(cp, at);
        break;
      }
      if (state == State::Ascii && cp < 0x80) {
        w.put(static_cast<std::uint8_t>(cp));
        break;
      }
      // Roman differs from ASCII at 0x5C and 0x7E, so a real backslash or tilde falls through and
      // switches back to ASCII.
      if (state == State::Roman && ((cp < 0x80 && cp != 0x5C && cp != 0x7E) || cp == 0xA5 || cp == 0x203E)) {
        w.put(static_cast<std::uint8_t>(cp == 0xA5 ? 0x5C : cp == 0x203E ? 0x7E : cp));
        break;
      }
      if (cp < 0x80) {
        state = State::Ascii;
        escape(0x28, 0x42);
        continue;
      }
      if (cp == 0xA5 || cp == 0x203E) {
        state = State::Roman;
        escape(0x28, 0x4A);
        continue;
      }
      char32_t mapped = cp == 0x2212 ? 0xFF0D : cp;
      // Half-width katakana have no bytes of their own in this encoding and are replaced before
      // the lookup.
      if (mapped >= 0xFF61 && mapped <= 0xFF9F) mapped = tables::kIso2022JpKatakana[mapped - 0xFF61];
      if (mapped > 0xFFFF || !pointers[mapped]) {
        // A miss leaves the two-byte state first, so the escape is written although the character
        // is not.
        if (state == State::Jis0208) {
          state = State::Ascii;
          escape(0x28, 0x42);
          continue;
        }
        r.unmappable(cp, at);
        break;
      }
      if (state != State::Jis0208) {
        state = State::Jis0208;
        escape(0x24, 0x42);
        continue;
      }
      std::uint32_t pointer = pointers[mapped] - 1u;
      w.put(static_cast<std::uint8_t>(pointer / 94 + 0x21), static_cast<std::uint8_t>(pointer % 94 + 0x21));
      break;
    }
  }
  // The output has to end in ASCII. U+3042 alone gives 1B 24 42, 24 22, 1B 28 42.
  if (state != State::Ascii) escape(0x28, 0x42);
  return r.u;
}

Unmappable encode_big5(std::string_view text, std::string* out) {
  return encode_with(text, out, [](char32_t cp, ChunkWriter& w) {
    int pointer = big5_pointer(cp);
    if (pointer < 0) return false;
    std::uint32_t lead = static_cast<std::uint32_t>(pointer) / 157 + 0x81;
    std::uint32_t trail = static_cast<std::uint32_t>(pointer) % 157;
    // The 157 trails fill 0x40..0x7E and then 0xA1..0xFE. U+4E2D has pointer 5561: lead 35, trail
    // 66, giving A4 A4.
    std::uint32_t offset = trail < 0x3F ? 0x40 : 0x62;
    w.put(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail + offset));
    return true;
  });
}

Unmappable encode_euc_kr(std::string_view text, std::string* out) {
  const BmpTable& pointers = euc_kr_pointers();
  return encode_with(text, out, [&](char32_t cp, ChunkWriter& w) {
    if (cp > 0xFFFF || !pointers[cp]) return false;
    std::uint32_t pointer = pointers[cp] - 1u;
    // Trails run from 0x41 to 0xFE without a gap. U+AC00 has pointer 9026, which is 47 * 190 + 96,
    // giving B0 A1.
    w.put(static_cast<std::uint8_t>(pointer / 190 + 0x81), static_cast<std::uint8_t>(pointer % 190 + 0x41));
    return true;
  });
}

// Finds the last range that starts at or before cp and adds the distance into it. cp must not lie
// below the first range, or the step back would leave the table; the caller passes nothing below
// 0x80. U+E7C7 stands apart from the ranges, and its 7457 becomes 81 35 F4 37.
std::uint32_t gb18030_ranges_pointer(std::uint32_t cp) {
  if (cp == 0xE7C7) return 7457;
  const auto* begin = tables::kGb18030Ranges;
  const auto* end = begin + tables::kGb18030RangeCount;
  const auto* it = std::upper_bound(begin, end, cp,
                                    [](std::uint32_t c, const tables::Gb18030Range& r) { return c < r.code_point; });
  --it;
  return it->pointer + cp - it->code_point;
}

Unmappable encode_gb18030(std::string_view text, std::string* out, bool gbk) {
  const BmpTable& pointers = gb18030_pointers();
  return encode_with(text, out, [&](char32_t cp, ChunkWriter& w) {
    // Has to be refused up front, because the range arithmetic below yields a pointer for it like
    // for its neighbours.
    if (cp == 0xE5E5) return false;
    // Comes before the table lookup, which would give the euro sign its two-byte GB18030 form.
    if (gbk && cp == 0x20AC) {
      w.put(0x80);
      return true;
    }
    std::uint32_t pointer = 0;
    bool two_bytes = false;
    if (cp <= 0xFFFF && pointers[cp]) {
      pointer = pointers[cp] - 1u;
      two_bytes = true;
    } else {
      // The former private-use code points are in no index any more.
      for (const auto& e : tables::kGb18030EncoderOnly)
        if (e.code_point == cp) {
          pointer = e.pointer;
          two_bytes = true;
        }
    }
    if (two_bytes) {
      std::uint32_t lead = pointer / 190 + 0x81, trail = pointer % 190;
      // Skips 0x7F as a trail. U+4E2D has pointer 16293: lead 85, trail 143, giving D6 D0.
      std::uint32_t offset = trail < 0x3F ? 0x40 : 0x41;
      w.put(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail + offset));
      return true;
    }
    // GBK has no four-byte form, so what is left is unmappable.
    if (gbk) return false;
    pointer = gb18030_ranges_pointer(cp);
    // The pointer is split into digits of base 126, 10, 126 and 10. For U+1F600 it is 251976: 19,
    // 9, 123 and 6, giving 94 39 FC 36.
    std::uint8_t b1 = static_cast<std::uint8_t>(pointer / 12600 + 0x81);
    pointer %= 12600;
    std::uint8_t b2 = static_cast<std::uint8_t>(pointer / 1260 + 0x30);
    pointer %= 1260;
    std::uint8_t b3 = static_cast<std::uint8_t>(pointer / 10 + 0x81);
    std::uint8_t b4 = static_cast<std::uint8_t>(pointer % 10 + 0x30);
    w.put(b1, b2);
    w.put(b3, b4);
    return true;
  });
}

// Writes no byte-order mark. Misses cannot occur, so the result is empty.
Unmappable encode_utf16(std::string_view text, std::string* out, bool big_endian) {
  ChunkWriter w(out);
  auto unit = [&](std::uint32_t u) {
    if (big_endian) w.put(static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u & 0xFF));
    else w.put(static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8));
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = next_code_point(text, pos);
    if (cp < 0x10000) {
      unit(cp);
    } else {
      // A surrogate pair carries 20 bits, ten in each half: U+1F600 leaves 0xF600, giving D83D
      // DE00.
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    }
  }
  return {};
}

}  // namespace

Unmappable encode(Encoding encoding, std::string_view text, std::string* out) {
  switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Replacement:
      // The bytes are copied unread, so ill-formed sequences stay as they are and are not counted.
      if (out) out->append(text);
      return {};
    case Encoding::Utf16LE: return encode_utf16(text, out, false);
    case Encoding::Utf16BE: return encode_utf16(text, out, true);
    case Encoding::Gbk: return encode_gb18030(text, out, true);
    case Encoding::Gb18030: return encode_gb18030(text, out, false);
    case Encoding::Big5: return encode_big5(text, out);
    case Encoding::EucJp: return encode_euc_jp(text, out);
    case Encoding::Iso2022Jp: return encode_iso2022jp(text, out);
    case Encoding::ShiftJis: return encode_shift_jis(text, out);
    case Encoding::EucKr: return encode_euc_kr(text, out);
    case Encoding::XUserDefined: return encode_x_user_defined(text, out);
    // Takes the single-byte encodings; a new multi-byte one needs its own case, since the value
    // becomes an array index there.
    default: return encode_single_byte(encoding, text, out);
  }
}

}  // namespace ombrix::text::encoding
