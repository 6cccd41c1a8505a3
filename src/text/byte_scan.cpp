/*
 * Counts bytes, finds them and marks them in bit masks over plain buffers, with each of the six
 * operations written in a portable, an SSE2 and an AVX2 form. The public functions call through a
 * table of function pointers that is picked once, from what the CPU supports, and kept for the
 * life of the process; the functions in `detail` take the level from the caller instead. The
 * vector forms work in whole blocks and hand a tail or an input that is too short to a narrower
 * form, so all levels are meant to give the same results. That table is the one piece of shared
 * state, and it does not change after it is set.
 */
#include "text/byte_scan.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "text/byte_lanes.h"
#include "text/byte_words.h"

namespace ombrix::text {
namespace {

// The position of the (r+1)-th lowest set bit of m (r < popcount(m)).
inline unsigned nth_set_bit(std::uint64_t m, std::uint64_t r) {
  while (r--) m &= m - 1;
  // The loop has cleared the r lowest set bits, so the lowest one left is the answer: m = 0b10110
  // with r = 1 becomes 0b10100, which gives 2. With r = popcount(m) nothing would be left and the
  // result would be 64, outside the mask.
  return static_cast<unsigned>(std::countr_zero(m));
}

std::uint64_t count_byte_portable(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  std::uint64_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c += p[i] == b;
  return c;
}

// The stop byte found first, then the count up to it by `count`.
template <std::uint64_t (*count)(const std::uint8_t*, std::size_t, std::uint8_t)>
CountBefore count_byte_before_two_pass(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint8_t stop) {
  // When `b` equals `stop` the count is 0, because the range that is counted ends just before the
  // first such byte.
  const void* at = std::memchr(p, stop, n);
  CountBefore out;
  // Without a stop byte the whole input is counted and `out.stop` keeps its initial value.
  const std::size_t upto = at ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - p) : n;
  out.count = count(p, upto, b);
  if (at) out.stop = upto;
  return out;
}

constexpr auto count_byte_before_portable = count_byte_before_two_pass<count_byte_portable>;

// `k` counts from 1. On success `*seen` is k; otherwise it is the number of matches in the whole
// input, which the vector forms add to what they counted before handing over their tail.
std::size_t find_nth_byte_portable(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                                   std::uint64_t* seen) {
  std::uint64_t s = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The short circuit raises `s` on a match alone, so `s == k` holds first at the k-th match.
    if (p[i] == b && ++s == k) {
      *seen = k;
      return i;
    }
  }
  *seen = s;
  return kNotFound;
}

std::size_t ascii_prefix_portable(const std::uint8_t* in, std::size_t n) {
  std::size_t i = 0;
  while (i + 32 <= n) {
    std::uint64_t a = load64(in + i), b = load64(in + i + 8), c = load64(in + i + 16), d = load64(in + i + 24);
    // A high bit somewhere in the 32 bytes ends this loop without saying where; `i` stays at the
    // block's start and the 8-byte loop below finds the place.
    if ((a | b | c | d) & kHighBits) break;
    i += 32;
  }
  while (i + 8 <= n) {
    std::uint64_t w = load64(in + i) & kHighBits;
    if (w) {
      // On a little-endian machine the byte at the lowest address is the lowest in the word, so
      // the lowest set bit belongs to the first non-ASCII byte. If that is byte 3, its high bit is
      // bit 31, and 31 / 8 = 3. Big-endian order would find the last one instead.
      static_assert(std::endian::native == std::endian::little);
      return i + static_cast<std::size_t>(std::countr_zero(w)) / 8;
    }
    i += 8;
  }
  while (i < n && in[i] < 0x80) ++i;
  return i;
}

// Bit i stands for p[i]. Bytes from the 64th on are ignored, and with fewer than 64 bytes the
// upper bits stay 0.
std::uint64_t byte_set_mask_portable(const std::uint8_t* p, std::size_t n, const ByteSet& set) {
  std::uint64_t m = 0;
  // The bool is widened before the shift; as an int it could not be shifted by up to 63.
  for (std::size_t i = 0; i < n && i < 64; ++i) m |= std::uint64_t{set.contains(p[i])} << i;
  return m;
}

void byte_masks_portable(const std::uint8_t* p, std::size_t n, const std::uint8_t* values, std::size_t count,
                         std::uint64_t* out) {
  // The masks are built up with |=, so they have to start at 0; this also gives all-zero masks for
  // empty input.
  for (std::size_t k = 0; k < count; ++k) out[k] = 0;
  for (std::size_t i = 0; i < n && i < 64; ++i)
    for (std::size_t k = 0; k < count; ++k) out[k] |= std::uint64_t{p[i] == values[k]} << i;
}

#if defined(__x86_64__)

// Compare results (0 or -1 per byte) are subtracted into byte counters that are folded into
// 64-bit sums before they can wrap.
std::uint64_t count_byte_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t total = 0;
  std::size_t i = 0;
  // `i` never passes `n`, so the unsigned `n - i` cannot wrap, and unlike `i + 64 <= n` the test
  // cannot overflow.
  while (n - i >= 64) {
    std::size_t rounds = (n - i) / 64;
    if (rounds > 63) rounds = 63;  // 4 lanes x 63 rounds stays below 256 per byte counter
    __m128i acc = zero;
    for (std::size_t r = 0; r < rounds; ++r, i += 64) {
      __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), needle);
      __m128i b1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), needle);
      __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)), needle);
      __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)), needle);
      // A match is 0xFF, that is -1, so the four results add up to between 0 and -4 in each byte
      // and the subtraction raises a counter by at most 4. After 63 rounds that is at most 252; a
      // 64th could reach 256, which wraps to 0.
      acc = _mm_sub_epi8(acc, _mm_add_epi8(_mm_add_epi8(a, b1), _mm_add_epi8(c, d)));
    }
    // The sum of absolute differences from zero adds each group of eight counters into a 64-bit
    // half; the two halves are then added to the total.
    __m128i s = _mm_sad_epu8(acc, zero);
    total += static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
  }
  // At most three 16-byte blocks are left here, too few to be worth the byte counters, so the
  // matches are counted from the mask.
  for (; n - i >= 16; i += 16) {
    auto m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), needle)));
    total += static_cast<std::uint64_t>(std::popcount(m));
  }
  return total + count_byte_portable(p + i, n - i, b);
}

// The target attribute lets this one function use AVX2 in a file built for a lesser CPU. It must
// not be called where the CPU lacks AVX2, which would stop the program on an illegal instruction.
__attribute__((target("avx2"))) std::uint64_t count_byte_avx2(const std::uint8_t* p, std::size_t n,
                                                               std::uint8_t b) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(b));
  const __m256i zero = _mm256_setzero_si256();
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (n - i >= 128) {
    std::size_t rounds = (n - i) / 128;
    // The same bound as in the SSE2 form: four vectors a round, so at most 4 x 63 = 252 per byte
    // counter. The blocks are twice as wide, so one stretch covers up to 63 x 128 = 8064 bytes.
    if (rounds > 63) rounds = 63;
    __m256i acc = zero;
    for (std::size_t r = 0; r < rounds; ++r, i += 128) {
      __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), needle);
      __m256i b1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), needle);
      __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64)), needle);
      __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96)), needle);
      acc = _mm256_sub_epi8(acc, _mm256_add_epi8(_mm256_add_epi8(a, b1), _mm256_add_epi8(c, d)));
    }
    total += detail::sum_byte_lanes(acc);
  }
  return total + count_byte_sse2(p + i, n - i, b);
}

constexpr auto count_byte_before_sse2 = count_byte_before_two_pass<count_byte_sse2>;

// The count of count_byte_avx2 with the stop byte looked for in the same loads, checked
// once a round (up to 8 KiB); a round that holds a stop byte is done again by the two-pass
// form.
__attribute__((target("avx2"))) CountBefore count_byte_before_avx2(const std::uint8_t* p, std::size_t n,
                                                                   std::uint8_t b, std::uint8_t stop) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(b));
  const __m256i halt = _mm256_set1_epi8(static_cast<char>(stop));
  const __m256i zero = _mm256_setzero_si256();
  CountBefore out;
  std::size_t i = 0;
  while (n - i >= 128) {
    std::size_t rounds = (n - i) / 128;
    if (rounds > 63) rounds = 63;
    __m256i acc = zero;
    __m256i seen = zero;
    // `j` walks through the stretch while `i` stays at its start, so that a stretch with a stop
    // byte can be dropped and done again from `i`.
    std::size_t j = i;
    for (std::size_t r = 0; r < rounds; ++r, j += 128) {
      const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j));
      const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j + 32));
      const __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j + 64));
      const __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j + 96));
      // Hits are gathered with OR, so one found early in the stretch is still there at the test
      // after the loop.
      seen = _mm256_or_si256(seen, _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x0, halt), _mm256_cmpeq_epi8(x1, halt)),
                                                   _mm256_or_si256(_mm256_cmpeq_epi8(x2, halt), _mm256_cmpeq_epi8(x3, halt))));
      const __m256i a = _mm256_cmpeq_epi8(x0, needle), b1 = _mm256_cmpeq_epi8(x1, needle);
      const __m256i c = _mm256_cmpeq_epi8(x2, needle), d = _mm256_cmpeq_epi8(x3, needle);
      acc = _mm256_sub_epi8(acc, _mm256_add_epi8(_mm256_add_epi8(a, b1), _mm256_add_epi8(c, d)));
    }
    // `acc` may already hold matches that lie behind the stop byte, so the loop is left before it
    // is added to the count.
    if (!_mm256_testz_si256(seen, seen)) break;  // the stop byte is in this round
    out.count += detail::sum_byte_lanes(acc);
    i = j;
  }
  // Takes either the stretch that holds the stop byte, with all that follows, or a tail of fewer
  // than 128 bytes that has not been searched yet.
  CountBefore rest = count_byte_before_sse2(p + i, n - i, b, stop);
  out.count += rest.count;
  // The position is relative to `p + i`, and kNotFound must not be shifted. With n = 10000 and the
  // stop byte at 9000, the first stretch moves `i` to 8064, the second one breaks, `rest.stop` is
  // 936, and 8064 + 936 = 9000.
  if (rest.stop != kNotFound) out.stop = i + rest.stop;
  return out;
}

std::size_t find_nth_byte_sse2(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                               std::uint64_t* seen) {
  const __m128i needle = _mm_set1_epi8(static_cast<char>(b));
  std::uint64_t s = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    auto mask16 = [&](std::size_t at) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), needle))));
    };
    // Bit j of `m` stands for the byte at i + j, since each 16-bit mask is shifted to its own
    // place.
    std::uint64_t m = mask16(i) | (mask16(i + 16) << 16) | (mask16(i + 32) << 32) | (mask16(i + 48) << 48);
    if (!m) continue;
    auto pc = static_cast<std::uint64_t>(std::popcount(m));
    // `s` stays below `k` as long as the loop runs, so `k - s - 1` cannot wrap for k >= 1. With k
    // = 5, s = 3 and four matches in this block, r is 1 and the second set bit is the one wanted.
    if (s + pc >= k) {
      *seen = k;
      return i + nth_set_bit(m, k - s - 1);
    }
    s += pc;
  }
  std::uint64_t rest = 0;
  // The tail is asked for the matches still missing, at least one. `rest` comes back as k - s when
  // found, which makes `*seen` equal k, or as the tail's own count, which makes it the total.
  std::size_t at = find_nth_byte_portable(p + i, n - i, b, k - s, &rest);
  *seen = s + rest;
  return at == kNotFound ? kNotFound : i + at;
}

__attribute__((target("avx2"))) std::size_t find_nth_byte_avx2(const std::uint8_t* p, std::size_t n,
                                                                std::uint8_t b, std::uint64_t k,
                                                                std::uint64_t* seen) {
  const __m256i needle = _mm256_set1_epi8(static_cast<char>(b));
  std::uint64_t s = 0;
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    // The mask comes back as a signed int; without the cast to 32 unsigned bits, a match in the
    // last byte would spread ones over the upper half when widened.
    auto lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), needle)));
    auto hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), needle)));
    std::uint64_t m = lo | (static_cast<std::uint64_t>(hi) << 32);
    if (!m) continue;
    auto pc = static_cast<std::uint64_t>(std::popcount(m));
    if (s + pc >= k) {
      *seen = k;
      return i + nth_set_bit(m, k - s - 1);
    }
    s += pc;
  }
  std::uint64_t rest = 0;
  // Fewer than 64 bytes are left, so the SSE2 form's block loop does not run and the portable form
  // ends up searching them.
  std::size_t at = find_nth_byte_sse2(p + i, n - i, b, k - s, &rest);
  *seen = s + rest;
  return at == kNotFound ? kNotFound : i + at;
}

std::size_t ascii_prefix_sse2(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    // The mask takes the top bit of each byte, which is set exactly for bytes of 0x80 and above,
    // so no comparison is needed.
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    if (mask) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return i + ascii_prefix_portable(p + i, n - i);
}

__attribute__((target("avx2"))) std::size_t ascii_prefix_avx2(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  // Two vectors a step in long ASCII runs; a short run ends within the first.
  for (; n - i >= 64; i += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    auto ma = static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
    // The lower vector has to be checked first, or a later non-ASCII byte could be reported as the
    // first.
    if (ma) return i + static_cast<std::size_t>(std::countr_zero(ma));
    auto mb = static_cast<std::uint32_t>(_mm256_movemask_epi8(b));
    // `mb` counts from the second vector, hence the 32: its bit 5 means position i + 37.
    if (mb) return i + 32 + static_cast<std::size_t>(std::countr_zero(mb));
  }
  return i + ascii_prefix_sse2(p + i, n - i);
}

std::uint64_t byte_set_mask_sse2(const std::uint8_t* p, std::size_t n, const ByteSet& set) {
  // The vector path reads a full 64 bytes and compares with the slots without looking at `size()`,
  // so short input and an empty set have to go the portable way.
  if (n < 64 || set.size() == 0) return byte_set_mask_portable(p, n, set);
  const auto& v = set.slots();
  __m128i s[ByteSet::kMaxSize];
  // All slots are compared, used or not. Those beyond `size()` must therefore repeat a member of
  // the set, or bytes outside it would match.
  for (std::size_t k = 0; k < ByteSet::kMaxSize; ++k) s[k] = _mm_set1_epi8(static_cast<char>(v[k]));
  std::uint64_t m = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // The eight slots are written out by hand, so this expression has to change together with
    // ByteSet::kMaxSize.
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, s[0]), _mm_cmpeq_epi8(x, s[1])),
                     _mm_or_si128(_mm_cmpeq_epi8(x, s[2]), _mm_cmpeq_epi8(x, s[3]))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, s[4]), _mm_cmpeq_epi8(x, s[5])),
                     _mm_or_si128(_mm_cmpeq_epi8(x, s[6]), _mm_cmpeq_epi8(x, s[7]))));
    m |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hit))) << (16 * i);
  }
  return m;
}

__attribute__((target("avx2"))) std::uint64_t byte_set_mask_avx2(const std::uint8_t* p, std::size_t n,
                                                                  const ByteSet& set) {
  if (n < 64 || set.size() == 0) return byte_set_mask_portable(p, n, set);
  const auto& v = set.slots();
  __m256i s[ByteSet::kMaxSize];
  for (std::size_t k = 0; k < ByteSet::kMaxSize; ++k) s[k] = _mm256_set1_epi8(static_cast<char>(v[k]));
  std::uint64_t m = 0;
  for (int i = 0; i < 2; ++i) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    __m256i hit = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, s[0]), _mm256_cmpeq_epi8(x, s[1])),
                        _mm256_or_si256(_mm256_cmpeq_epi8(x, s[2]), _mm256_cmpeq_epi8(x, s[3]))),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, s[4]), _mm256_cmpeq_epi8(x, s[5])),
                        _mm256_or_si256(_mm256_cmpeq_epi8(x, s[6]), _mm256_cmpeq_epi8(x, s[7]))));
    // Widening by way of the unsigned 32-bit type keeps a hit in byte 31 from setting the bits of
    // the second vector.
    m |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hit))) << (32 * i);
  }
  return m;
}

void byte_masks_sse2(const std::uint8_t* p, std::size_t n, const std::uint8_t* values, std::size_t count,
                     std::uint64_t* out) {
  if (n < 64) return byte_masks_portable(p, n, values, count, out);
  __m128i x[4];
  // The 64 bytes are loaded once and then compared with each value in turn, so a further value
  // costs comparisons but no new loads.
  for (int i = 0; i < 4; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  for (std::size_t k = 0; k < count; ++k) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(values[k]));
    std::uint64_t m = 0;
    for (int i = 0; i < 4; ++i)
      m |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x[i], v))))
           << (16 * i);
    // A plain assignment, so `out` needs no clearing first. Values that occur twice get equal
    // masks, and a count of 0 writes nothing.
    out[k] = m;
  }
}

__attribute__((target("avx2"))) void byte_masks_avx2(const std::uint8_t* p, std::size_t n, const std::uint8_t* values,
                                                      std::size_t count, std::uint64_t* out) {
  // The two loads below read 64 bytes whatever `n` says, so shorter input must leave here.
  if (n < 64) return byte_masks_portable(p, n, values, count, out);
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  for (std::size_t k = 0; k < count; ++k) {
    const __m256i v = _mm256_set1_epi8(static_cast<char>(values[k]));
    auto a = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, v)));
    auto b = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, v)));
    out[k] = a | (static_cast<std::uint64_t>(b) << 32);
  }
}

#endif

// One level's set of functions. kernels_for fills it by position, so the order of the fields and
// of its lists must agree.
struct Kernels {
  std::uint64_t (*count)(const std::uint8_t*, std::size_t, std::uint8_t);
  CountBefore (*count_before)(const std::uint8_t*, std::size_t, std::uint8_t, std::uint8_t);
  std::size_t (*find_nth)(const std::uint8_t*, std::size_t, std::uint8_t, std::uint64_t, std::uint64_t*);
  std::size_t (*ascii)(const std::uint8_t*, std::size_t);
  std::uint64_t (*set_mask)(const std::uint8_t*, std::size_t, const ByteSet&);
  void (*masks)(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, std::uint64_t*);
};

// Does not ask the CPU: whoever passes Avx2 must know that it is supported.
Kernels kernels_for(detail::ScanLevel level) {
  switch (level) {
#if defined(__x86_64__)
    case detail::ScanLevel::Avx2: return {count_byte_avx2, count_byte_before_avx2, find_nth_byte_avx2, ascii_prefix_avx2, byte_set_mask_avx2, byte_masks_avx2};
    case detail::ScanLevel::Sse2: return {count_byte_sse2, count_byte_before_sse2, find_nth_byte_sse2, ascii_prefix_sse2, byte_set_mask_sse2, byte_masks_sse2};
#endif
    // Takes the portable level and, on other processors than x86-64, the two vector levels as
    // well, since their cases are not compiled there.
    default: return {count_byte_portable, count_byte_before_portable, find_nth_byte_portable, ascii_prefix_portable, byte_set_mask_portable, byte_masks_portable};
  }
}

const Kernels& kernels() {
  // A local static is set up on the first call, once even when several threads arrive together;
  // later calls just read it.
  static const Kernels chosen = [] {
#if defined(__x86_64__)
    // Needed for the case that the first call comes from a static constructor, which may run
    // before the runtime has filled in the CPU data.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return kernels_for(detail::ScanLevel::Avx2);
    // SSE2 belongs to every x86-64 processor, so it needs no test.
    return kernels_for(detail::ScanLevel::Sse2);
#else
    return kernels_for(detail::ScanLevel::Portable);
#endif
  }();
  return chosen;
}

}  // namespace

std::uint64_t count_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b) { return kernels().count(p, n, b); }

CountBefore count_byte_before(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint8_t stop) {
  return kernels().count_before(p, n, b, stop);
}

std::size_t find_nth_byte(const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                          std::uint64_t* seen) {
  // The vector forms need k >= 1: with k = 0 the first block holding a match would compute k - s -
  // 1, which wraps to a huge number of rounds in nth_set_bit.
  if (k == 0) {
    *seen = 0;
    return kNotFound;
  }
  return kernels().find_nth(p, n, b, k, seen);
}

// Gives the position of the first byte of 0x80 or above, or `n` when there is none.
std::size_t ascii_prefix(const std::uint8_t* p, std::size_t n) { return kernels().ascii(p, n); }

std::uint64_t byte_set_mask(const std::uint8_t* p, std::size_t n, const ByteSet& set) {
  return kernels().set_mask(p, n, set);
}

void byte_masks(const std::uint8_t* p, std::size_t n, const std::uint8_t* values, std::size_t count,
                std::uint64_t* out) {
  // Values past the eighth are ignored, and their places in `out` are not written.
  kernels().masks(p, n, values, count > 8 ? 8 : count, out);
}

namespace detail {

// Tells whether a level's own code can run here, and is the check to make before passing Avx2 to
// the functions below. On x86-64 the other levels need no test.
bool scan_level_available(ScanLevel level) {
#if defined(__x86_64__)
  if (level == ScanLevel::Avx2) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }
  return true;
#else
  return level == ScanLevel::Portable;
#endif
}

// The table is built anew from `level` on each call, so the choice kept by kernels() is neither
// used nor changed.
std::uint64_t count_byte_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  return kernels_for(level).count(p, n, b);
}

CountBefore count_byte_before_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::uint8_t b,
                                   std::uint8_t stop) {
  return kernels_for(level).count_before(p, n, b, stop);
}

std::size_t find_nth_byte_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::uint8_t b, std::uint64_t k,
                               std::uint64_t* seen) {
  // The kernels are called directly here, so the guard against k = 0 has to be repeated.
  if (k == 0) {
    *seen = 0;
    return kNotFound;
  }
  return kernels_for(level).find_nth(p, n, b, k, seen);
}

std::size_t ascii_prefix_with(ScanLevel level, const std::uint8_t* p, std::size_t n) {
  return kernels_for(level).ascii(p, n);
}

// Below 64 bytes the vector levels fall back to the portable code, so the level makes a difference
// from 64 bytes on.
std::uint64_t byte_set_mask_with(ScanLevel level, const std::uint8_t* p, std::size_t n, const ByteSet& set) {
  return kernels_for(level).set_mask(p, n, set);
}

void byte_masks_with(ScanLevel level, const std::uint8_t* p, std::size_t n, const std::uint8_t* values,
                     std::size_t count, std::uint64_t* out) {
  // The same limit of eight values as in byte_masks, so that both ways in write the same masks.
  kernels_for(level).masks(p, n, values, count > 8 ? 8 : count, out);
}

}  // namespace detail

}  // namespace ombrix::text
