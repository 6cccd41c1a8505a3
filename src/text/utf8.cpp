/*
 * Measures how far bytes are well-formed UTF-8, and builds the repair, the sample test and the
 * decoder on that rule. The vector loops only clear whole blocks; the count is then moved back to
 * the start of a sequence that may be unfinished, and the scalar loop finds the exact end, so
 * every level gives the same answer. Repair alternates between that valid prefix and the length of
 * the ill-formed piece after it. The only state kept between calls is the cached processor checks.
 */
#include "text/utf8.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ombrix::text {
namespace {

// The byte range that the second byte of a sequence with this lead must fall in; the later
// continuation bytes are always 0x80..0xBF. Leads that cannot start a sequence have needed 0.
struct Lead {
  // Continuation bytes after the lead; the whole sequence is needed + 1 bytes long.
  std::uint8_t needed;
  std::uint8_t lower;
  std::uint8_t upper;
};

// C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF, so both fall
// through to needed 0, as do continuation bytes. ASCII gets 0 as well, so callers must deal with
// it first.
inline Lead lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  // E0 9F BF would be U+07FF, which fits in two bytes, so E0 needs A0 or more; ED A0 80 would be
  // U+D800, a surrogate, so ED stops at 9F.
  if (b >= 0xE0 && b <= 0xEF) return {2, static_cast<std::uint8_t>(b == 0xE0 ? 0xA0 : 0x80),
                                      static_cast<std::uint8_t>(b == 0xED ? 0x9F : 0xBF)};
  // F0 90 80 80 is U+10000, the first value that needs four bytes, and F4 8F BF BF is U+10FFFF,
  // the last one allowed.
  if (b >= 0xF0 && b <= 0xF4) return {3, static_cast<std::uint8_t>(b == 0xF0 ? 0x90 : 0x80),
                                      static_cast<std::uint8_t>(b == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0, 0};
}

// i moves only over a whole accepted sequence, so each early return leaves it on the first byte of
// the one that failed or was cut off.
std::size_t scalar_valid_prefix(const std::uint8_t* in, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b0 = in[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    if (b0 < 0xC2) return i;
    if (b0 < 0xE0) {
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

#if defined(__x86_64__)

// Sixteen bytes at a time by the lookup method of Keiser and Lemire ("Validating UTF-8 in
// less than one instruction per byte"): three table lookups classify each byte with the one
// before it, and two saturating subtractions tell where a third or fourth byte must follow.
// Answers how many leading bytes lie in blocks found free of errors; the block after them
// holds an error, or is the end of the input. There is no shortcut for ASCII blocks: in mixed
// text its branch would be mispredicted more often than the full check costs.
__attribute__((target("ssse3"))) std::size_t ssse3_checked_blocks(const std::uint8_t* in, std::size_t n) {
  // One bit per kind of error, which counts only if all three lookups set it: for E0 80 just
  // kOverlong3 survives the ANDs. Two kinds can share 64 because both need an F lead and a second
  // byte 80..8F, and the lead's low nibble tells them apart: 0 is overlong, 5 or more too large.
  constexpr char kTooShort = 1, kTooLong = 2, kOverlong3 = 4, kTooLarge = 8, kSurrogate = 16, kOverlong2 = 32,
                 kTooLarge1000 = 64, kOverlong4 = 64;
  // Two continuation bytes in a row are no error by themselves; the xor with must23 decides.
  constexpr char kTwoConts = static_cast<char>(128);
  // These three depend on the high nibbles alone, so every entry of byte_1_low has to carry them,
  // or the AND would lose them.
  constexpr char kCarry = static_cast<char>(kTooShort | kTooLong | kTwoConts);
  const __m128i byte_1_high = _mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts, kTwoConts,
      kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  const char large = static_cast<char>(kCarry | kTooLarge | kTooLarge1000);
  const __m128i byte_1_low = _mm_setr_epi8(
      static_cast<char>(kCarry | kOverlong3 | kOverlong2 | kOverlong4), static_cast<char>(kCarry | kOverlong2), kCarry,
      kCarry, static_cast<char>(kCarry | kTooLarge), large, large, large, large, large, large, large, large,
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000 | kSurrogate), large, large);
  const char cont8 = static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4);
  const char cont9 = static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge);
  const char contAB = static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge);
  const __m128i byte_2_high = _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                            kTooShort, cont8, cont9, contAB, contAB, kTooShort, kTooShort, kTooShort,
                                            kTooShort);
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  // Saturating subtraction of 0x60 leaves the high bit set only for bytes from E0 up: E0 gives 80,
  // DF gives 7F. Subtracting 0x70 does the same from F0 up.
  const __m128i third = _mm_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m128i fourth = _mm_set1_epi8(static_cast<char>(0xF0 - 0x80));
  const __m128i high_bit = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i zero = _mm_setzero_si128();
  // Zeros act as ASCII before the input, so a continuation byte at in[0] is reported as kTooLong.
  __m128i previous = zero;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // Each place gets the byte one, two or three before it, taken from the previous block where
    // needed, so sequences that cross a block border are checked too.
    __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    // The shift works on 16-bit units and pulls in bits of the neighbouring byte; the mask clears
    // them and keeps each index within the table.
    __m128i b1h = _mm_shuffle_epi8(byte_1_high, _mm_and_si128(_mm_srli_epi16(prev1, 4), low_nibble));
    __m128i b1l = _mm_shuffle_epi8(byte_1_low, _mm_and_si128(prev1, low_nibble));
    __m128i b2h = _mm_shuffle_epi8(byte_2_high, _mm_and_si128(_mm_srli_epi16(input, 4), low_nibble));
    __m128i special = _mm_and_si128(_mm_and_si128(b1h, b1l), b2h);
    __m128i must23 = _mm_or_si128(_mm_subs_epu8(prev2, third), _mm_subs_epu8(prev3, fourth));
    // Bit 7 survives when exactly one side has it: in E2 82 41 a third byte is due but missing, in
    // C3 A9 80 a continuation byte stands where none is due. The other bits of special pass
    // through unchanged.
    __m128i error = _mm_xor_si128(_mm_and_si128(must23, high_bit), special);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, zero)) != 0xFFFF) return i;
    previous = input;
  }
  return i;
}

// The same check, thirty-two bytes at a time. The byte shuffles work within each 16-byte
// half, so the tables are repeated and the bytes before each half are gathered across them.
__attribute__((target("avx2"))) std::size_t avx2_checked_blocks(const std::uint8_t* in, std::size_t n) {
  constexpr char kTooShort = 1, kTooLong = 2, kOverlong3 = 4, kTooLarge = 8, kSurrogate = 16, kOverlong2 = 32,
                 kTooLarge1000 = 64, kOverlong4 = 64;
  constexpr char kTwoConts = static_cast<char>(128);
  constexpr char kCarry = static_cast<char>(kTooShort | kTooLong | kTwoConts);
  const char large = static_cast<char>(kCarry | kTooLarge | kTooLarge1000);
  const char cont8 = static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4);
  const char cont9 = static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge);
  const char contAB = static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge);
  const __m256i byte_1_high = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts, kTwoConts,
      kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  const __m256i byte_1_low = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      static_cast<char>(kCarry | kOverlong3 | kOverlong2 | kOverlong4), static_cast<char>(kCarry | kOverlong2), kCarry,
      kCarry, static_cast<char>(kCarry | kTooLarge), large, large, large, large, large, large, large, large,
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000 | kSurrogate), large, large));
  const __m256i byte_2_high = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, cont8,
                    cont9, contAB, contAB, kTooShort, kTooShort, kTooShort, kTooShort));
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i third = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
  const __m256i fourth = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
  const __m256i high_bit = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i previous = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    // Joins the upper half of previous to the lower half of input. The alignr calls shift within
    // each half, so each half needs the 16 bytes that precede it.
    __m256i before = _mm256_permute2x128_si256(previous, input, 0x21);
    __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
    __m256i prev2 = _mm256_alignr_epi8(input, before, 14);
    __m256i prev3 = _mm256_alignr_epi8(input, before, 13);
    __m256i b1h = _mm256_shuffle_epi8(byte_1_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibble));
    __m256i b1l = _mm256_shuffle_epi8(byte_1_low, _mm256_and_si256(prev1, low_nibble));
    __m256i b2h = _mm256_shuffle_epi8(byte_2_high, _mm256_and_si256(_mm256_srli_epi16(input, 4), low_nibble));
    __m256i special = _mm256_and_si256(_mm256_and_si256(b1h, b1l), b2h);
    __m256i must23 = _mm256_or_si256(_mm256_subs_epu8(prev2, third), _mm256_subs_epu8(prev3, fourth));
    __m256i error = _mm256_xor_si256(_mm256_and_si256(must23, high_bit), special);
    if (!_mm256_testz_si256(error, error)) return i;
    previous = input;
  }
  return i;
}

// The processor is asked on the first call only; C++ makes the initialisation of the static
// thread-safe.
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

bool has_ssse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

#endif

// The start of the sequence that the byte before `i` belongs to, or i when that byte is ASCII:
// the blocks checked so far cannot have seen whether that sequence is complete.
std::size_t back_to_sequence_start(const std::uint8_t* in, std::size_t i) {
  if (i == 0) return 0;
  std::size_t k = i - 1;
  // Three steps are enough, as no lead takes more continuation bytes. If the blocks end at i = 16
  // with E2 82, k goes from 15 to 14 and the scalar loop resumes there; without this it would
  // start inside the sequence and could answer 16 instead of 14. A complete sequence is just read
  // again.
  for (int steps = 0; k > 0 && steps < 3 && (in[k] & 0xC0) == 0x80; ++steps) --k;
  return in[k] >= 0xC0 ? k : i;
}

}  // namespace

namespace detail {

bool utf8_level_available(Utf8Level level) {
#if defined(__x86_64__)
  if (level == Utf8Level::Avx2) return has_avx2();
  if (level == Utf8Level::Ssse3) return has_ssse3();
#endif
  return level == Utf8Level::Portable;
}

// Runs the requested form without asking the processor, so check utf8_level_available first.
std::size_t utf8_valid_prefix_with(Utf8Level level, const std::uint8_t* in, std::size_t n) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (level == Utf8Level::Avx2) i = back_to_sequence_start(in, avx2_checked_blocks(in, n));
  if (level == Utf8Level::Ssse3) i = back_to_sequence_start(in, ssse3_checked_blocks(in, n));
#endif
  // Finishes the tail shorter than a block, or finds the exact place of the error in the block
  // that failed.
  return i + scalar_valid_prefix(in + i, n - i);
}

}  // namespace detail

std::size_t utf8_valid_prefix(const std::uint8_t* in, std::size_t n) {
  using detail::Utf8Level;
  Utf8Level level = Utf8Level::Portable;
#if defined(__x86_64__)
  // Shorter inputs go straight to the scalar loop, which would have to finish the work anyway.
  if (n >= 64) level = has_avx2() ? Utf8Level::Avx2 : has_ssse3() ? Utf8Level::Ssse3 : Utf8Level::Portable;
#endif
  return detail::utf8_valid_prefix_with(level, in, n);
}

// Meant for a place where the valid prefix ended. E2 82 41 gives 2, since 82 could still continue
// E2; ED A0 80 gives 1, since A0 is above ED's limit of 9F, and the two bytes left then count 1
// each.
std::size_t utf8_maximal_subpart(const std::uint8_t* in, std::size_t n) {
  if (n == 0) return 0;
  Lead lead = lead_of(in[0]);
  if (lead.needed == 0) return 1;
  std::size_t k = 1;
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
  // E2 82 passes: two bytes are left, no more than needed, and both belong to the subpart. E2 41
  // fails because its subpart is only 1 byte.
  return lead.needed != 0 && rest <= lead.needed && utf8_maximal_subpart(in + valid, rest) == rest;
}

// What out already holds is kept. `in` must not point into out, which may reallocate between the
// appends.
bool append_valid_utf8(std::string& out, const std::uint8_t* in, std::size_t n) {
  bool replaced = false;
  std::size_t i = 0;
  while (i < n) {
    std::size_t valid = utf8_valid_prefix(in + i, n - i);
    out.append(reinterpret_cast<const char*>(in + i), valid);
    i += valid;
    if (i == n) break;
    out.append(kReplacementUtf8);
    replaced = true;
    // The subpart is at least 1 byte here, so the loop always advances.
    i += utf8_maximal_subpart(in + i, n - i);
  }
  return replaced;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  // Enough for valid input; repaired text can outgrow it, as one bad byte becomes three.
  out.reserve(bytes.size());
  append_valid_utf8(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return out;
}

// pos must be less than text.size(), because the first byte is read unchecked.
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
      // The mask keeps the lead's payload: 1F, 0F or 07 for one, two or three continuation bytes.
      // E2 82 AC goes 2, 82, 20AC.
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
  // Every failure above arrives with pos untouched, so the step is counted from the lead.
  pos += utf8_maximal_subpart(p, left);
  return 0xFFFD;
}

}  // namespace ombrix::text
