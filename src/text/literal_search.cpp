#include "text/literal_search.h"

#include <immintrin.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/byte_lanes.h"

namespace ombrix::text {
namespace {

using detail::ScanLevel;

// How common a byte is in ordinary text, logs and code: higher is more common. Only the
// order matters; a poor guess costs speed, never a wrong answer.
int commonness(std::uint8_t b) {
  if (b == ' ') return 255;
  if (std::strchr("etaoinsrhl", b) && b) return 230;
  if (b >= 'a' && b <= 'z') return 180;
  if (b >= '0' && b <= '9') return 160;
  if (b == '\n' || b == '\t' || b == '\r') return 140;
  if (std::strchr(".,-_/:=()\"';", b) && b) return 130;
  if (b >= 'A' && b <= 'Z') return 100;
  if (b >= 0x80 && b <= 0xBF) return 80;
  if (b >= 0xC0) return 60;
  if (b >= 0x20 && b < 0x7F) return 50;
  return 10;
}

std::size_t find_portable(std::string_view needle, const std::uint8_t* p, std::size_t n, std::size_t from) {
  const std::size_t m = needle.size();
  if (from > n || n - from < m) return kNotFound;
  // The vector forms leave short tails; the library search costs more to set up than a plain
  // loop over a few dozen places.
  if (n - from < 64) {
    const auto first = static_cast<std::uint8_t>(needle[0]);
    for (std::size_t i = from; i + m <= n; ++i)
      if (p[i] == first && std::memcmp(p + i + 1, needle.data() + 1, m - 1) == 0) return i;
    return kNotFound;
  }
  const void* hit = ::memmem(p + from, n - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p) : kNotFound;
}

// Candidate starts s in [from, n - m] are tested in blocks; what is left after the last whole
// block goes to the plain search, which reads no further than the vector loop may.
std::size_t find_sse2(std::string_view needle, std::size_t a, std::size_t b, const std::uint8_t* p, std::size_t n,
                      std::size_t from) {
  const std::size_t m = needle.size();
  if (from > n || n - from < m) return kNotFound;
  const __m128i va = _mm_set1_epi8(static_cast<char>(needle[a]));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(needle[b]));
  std::size_t s = from;
  for (; s + m - 1 + 16 <= n; s += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + a));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + b));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb))));
    while (mask) {
      std::size_t at = s + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(p + at, needle.data(), m) == 0) return at;
      mask &= mask - 1;
    }
  }
  return find_portable(needle, p, n, s);
}

__attribute__((target("avx2"))) std::size_t find_avx2(std::string_view needle, std::size_t a, std::size_t b,
                                                      const std::uint8_t* p, std::size_t n, std::size_t from) {
  const std::size_t m = needle.size();
  if (from > n || n - from < m) return kNotFound;
  const __m256i va = _mm256_set1_epi8(static_cast<char>(needle[a]));
  const __m256i vb = _mm256_set1_epi8(static_cast<char>(needle[b]));
  std::size_t s = from;
  // Two blocks per round with one test for both: candidates are rare, so most rounds end
  // after that test.
  for (; s + m - 1 + 64 <= n; s += 64) {
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + a));
    __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + b));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + 32 + a));
    __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + 32 + b));
    __m256i h0 = _mm256_and_si256(_mm256_cmpeq_epi8(x0, va), _mm256_cmpeq_epi8(y0, vb));
    __m256i h1 = _mm256_and_si256(_mm256_cmpeq_epi8(x1, va), _mm256_cmpeq_epi8(y1, vb));
    if (_mm256_testz_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h0, h1))) continue;
    std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(h0)) |
                         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(h1))) << 32;
    while (mask) {
      std::size_t at = s + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(p + at, needle.data(), m) == 0) return at;
      mask &= mask - 1;
    }
  }
  for (; s + m - 1 + 32 <= n; s += 32) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + a));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + b));
    auto mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(y, vb))));
    while (mask) {
      std::size_t at = s + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(p + at, needle.data(), m) == 0) return at;
      mask &= mask - 1;
    }
  }
  return find_sse2(needle, a, b, p, n, s);
}

using Counted = LiteralFinder::Counted;

// The plain form: the occurrence first, then the count up to it (or to a stop byte before it).
Counted counted_portable(std::size_t at, const std::uint8_t* p, std::size_t n, std::size_t from, std::uint8_t tally,
                         std::uint8_t stop) {
  Counted out;
  const std::size_t upto = at == kNotFound ? n : at;
  const CountBefore c = count_byte_before(p + from, upto - from, tally, stop);
  out.tallied = c.count;
  if (c.stop != kNotFound) {
    out.stop = from + c.stop;
    return out;
  }
  out.at = at;
  return out;
}

__attribute__((target("avx2"))) inline __m256i load32(const std::uint8_t* q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

// 0xFF at the places i of q[0, 32) where q[i + a] and q[i + b] are the needle's two bytes.
__attribute__((target("avx2"))) inline __m256i pair_hits(const std::uint8_t* q, std::size_t a, std::size_t b,
                                                         __m256i va, __m256i vb) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(load32(q + a), va), _mm256_cmpeq_epi8(load32(q + b), vb));
}

// pair_hits for the 32 places at q, whose own bytes t are loaded already.
template <bool kFrontPair>
__attribute__((target("avx2"))) inline __m256i round_pair(const std::uint8_t* q, __m256i t, std::size_t a,
                                                          std::size_t b, __m256i va, __m256i vb) {
  if constexpr (kFrontPair) return _mm256_and_si256(_mm256_cmpeq_epi8(t, va), _mm256_cmpeq_epi8(load32(q + b), vb));
  return pair_hits(q, a, b, va, vb);
}

__attribute__((target("avx2"))) inline std::uint64_t mask64(__m256i lo, __m256i hi) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

// find_avx2 with the tally and stop bytes looked for in the same loads, 128 places a round.
// While a round holds no candidate nothing leaves the vector registers: tallies are summed
// in byte lanes and stop bytes gathered, and both are settled once per stretch of up to 63
// rounds (a lane gains at most 4 a round). Only a round with a candidate has its masks
// taken; a stretch that holds a stop byte (text never does) is counted again exactly.
// `kFrontPair`: the first tested byte is the needle's first (a == 0), so its loads are the
// round's own; `kNulStop`: the stop byte is NUL, gathered as a running minimum.
template <bool kFrontPair, bool kNulStop>
__attribute__((target("avx2"))) Counted find_counting_avx2_t(std::string_view needle, std::size_t a, std::size_t b,
                                                             const std::uint8_t* p, std::size_t n, std::size_t from,
                                                             std::uint8_t tally, std::uint8_t stop) {
  const std::size_t m = needle.size();
  if (from > n) return {};
  const __m256i va = _mm256_set1_epi8(static_cast<char>(needle[a]));
  const __m256i vb = _mm256_set1_epi8(static_cast<char>(needle[b]));
  const __m256i vt = _mm256_set1_epi8(static_cast<char>(tally));
  const __m256i vs = _mm256_set1_epi8(static_cast<char>(stop));
  Counted out;
  std::size_t s = from;
  // Rounds start at or before `last`, so that every load stays inside [p, p + n).
  const std::size_t last = n >= m - 1 + 128 ? n - (m - 1) - 128 : 0;
  while (n >= m - 1 + 128 && s <= last) {
    const std::size_t stretch = s;
    const std::size_t stretch_last = std::min(last, s + 62 * 128);
    __m256i lanes = _mm256_setzero_si256();
    // kNulStop: the smallest byte seen; otherwise 0xFF where a stop byte was seen.
    __m256i stops = kNulStop ? _mm256_set1_epi8(-1) : _mm256_setzero_si256();
    bool candidate = false;
    for (; s <= stretch_last; s += 128) {
      const std::uint8_t* q = p + s;
      const __m256i t0 = load32(q), t1 = load32(q + 32), t2 = load32(q + 64), t3 = load32(q + 96);
      const __m256i hits = _mm256_or_si256(
          _mm256_or_si256(round_pair<kFrontPair>(q, t0, a, b, va, vb), round_pair<kFrontPair>(q + 32, t1, a, b, va, vb)),
          _mm256_or_si256(round_pair<kFrontPair>(q + 64, t2, a, b, va, vb),
                          round_pair<kFrontPair>(q + 96, t3, a, b, va, vb)));
      if constexpr (kNulStop)
        stops = _mm256_min_epu8(stops, _mm256_min_epu8(_mm256_min_epu8(t0, t1), _mm256_min_epu8(t2, t3)));
      else
        stops = _mm256_or_si256(
            stops, _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(t0, vs), _mm256_cmpeq_epi8(t1, vs)),
                                   _mm256_or_si256(_mm256_cmpeq_epi8(t2, vs), _mm256_cmpeq_epi8(t3, vs))));
      if (!_mm256_testz_si256(hits, hits)) {
        candidate = true;
        break;
      }
      lanes = _mm256_sub_epi8(
          lanes, _mm256_add_epi8(_mm256_add_epi8(_mm256_cmpeq_epi8(t0, vt), _mm256_cmpeq_epi8(t1, vt)),
                                 _mm256_add_epi8(_mm256_cmpeq_epi8(t2, vt), _mm256_cmpeq_epi8(t3, vt))));
    }
    if constexpr (kNulStop) stops = _mm256_cmpeq_epi8(stops, _mm256_setzero_si256());
    const bool stopped = !_mm256_testz_si256(stops, stops);
    if (!candidate && !stopped) {
      out.tallied += detail::sum_byte_lanes(lanes);
      continue;
    }
    // The candidate round [s, s + 128): its first real occurrence, and its tallies as bits.
    std::size_t at = kNotFound;
    std::uint64_t tallies[2] = {0, 0};
    if (candidate) {
      const std::uint8_t* q = p + s;
      for (std::size_t half = 0; half < 2 && at == kNotFound; ++half) {
        const std::uint8_t* h = q + 64 * half;
        for (std::uint64_t cand = mask64(pair_hits(h, a, b, va, vb), pair_hits(h + 32, a, b, va, vb)); cand;
             cand &= cand - 1) {
          const auto i = static_cast<std::size_t>(std::countr_zero(cand));
          if (std::memcmp(h + i, needle.data(), m) == 0) {
            at = s + 64 * half + i;
            break;
          }
        }
      }
      tallies[0] = mask64(_mm256_cmpeq_epi8(load32(q), vt), _mm256_cmpeq_epi8(load32(q + 32), vt));
      tallies[1] = mask64(_mm256_cmpeq_epi8(load32(q + 64), vt), _mm256_cmpeq_epi8(load32(q + 96), vt));
    }
    const std::size_t end = candidate ? s + 128 : s;
    if (stopped) {
      const CountBefore c = count_byte_before(p + stretch, (at == kNotFound ? end : at) - stretch, tally, stop);
      out.tallied += c.count;
      if (c.stop != kNotFound) {
        out.stop = stretch + c.stop;
        return out;
      }
    } else {
      out.tallied += detail::sum_byte_lanes(lanes);
      const std::size_t k = at == kNotFound ? 128 : at - s;
      auto below = [](std::uint64_t bits, std::size_t i) {
        return i >= 64 ? bits : bits & ((std::uint64_t{1} << i) - 1);
      };
      out.tallied += static_cast<std::uint64_t>(std::popcount(below(tallies[0], k)) +
                                                (k > 64 ? std::popcount(below(tallies[1], k - 64)) : 0));
    }
    if (at != kNotFound) {
      out.at = at;
      return out;
    }
    s = end;
  }
  std::size_t at = find_portable(needle, p, n, s);
  Counted rest = counted_portable(at, p, n, s, tally, stop);
  rest.tallied += out.tallied;
  return rest;
}

Counted find_counting_avx2(std::string_view needle, std::size_t a, std::size_t b, const std::uint8_t* p,
                           std::size_t n, std::size_t from, std::uint8_t tally, std::uint8_t stop) {
  if (a == 0)
    return stop == 0 ? find_counting_avx2_t<true, true>(needle, a, b, p, n, from, tally, stop)
                     : find_counting_avx2_t<true, false>(needle, a, b, p, n, from, tally, stop);
  return stop == 0 ? find_counting_avx2_t<false, true>(needle, a, b, p, n, from, tally, stop)
                   : find_counting_avx2_t<false, false>(needle, a, b, p, n, from, tally, stop);
}

ScanLevel chosen_level() {
  static const ScanLevel level = [] {
    if (detail::scan_level_available(ScanLevel::Avx2)) return ScanLevel::Avx2;
    if (detail::scan_level_available(ScanLevel::Sse2)) return ScanLevel::Sse2;
    return ScanLevel::Portable;
  }();
  return level;
}

}  // namespace

LiteralFinder::LiteralFinder(std::string_view needle) : needle_(needle) {
  std::size_t m = needle_.size();
  if (m == 0) return;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(needle_[i]); };
  for (std::size_t i = 1; i < m; ++i)
    if (commonness(byte(i)) < commonness(byte(rare1_))) rare1_ = i;
  rare2_ = rare1_;
  for (std::size_t i = 0; i < m; ++i) {
    if (i == rare1_) continue;
    if (rare2_ == rare1_ || commonness(byte(i)) < commonness(byte(rare2_))) rare2_ = i;
  }
}

std::size_t LiteralFinder::find(const std::uint8_t* p, std::size_t n, std::size_t from) const {
  return find_with(chosen_level(), p, n, from);
}

std::size_t LiteralFinder::find_with(ScanLevel level, const std::uint8_t* p, std::size_t n, std::size_t from) const {
  if (needle_.empty()) return from <= n ? from : kNotFound;
  if (needle_.size() == 1) {
    if (from >= n) return kNotFound;
    const void* hit = std::memchr(p + from, static_cast<unsigned char>(needle_[0]), n - from);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p) : kNotFound;
  }
  switch (level) {
    case ScanLevel::Avx2: return find_avx2(needle_, rare1_, rare2_, p, n, from);
    case ScanLevel::Sse2: return find_sse2(needle_, rare1_, rare2_, p, n, from);
    default: return find_portable(needle_, p, n, from);
  }
}

LiteralFinder::Counted LiteralFinder::find_counting(const std::uint8_t* p, std::size_t n, std::size_t from,
                                                    std::uint8_t tally, std::uint8_t stop) const {
  return find_counting_with(chosen_level(), p, n, from, tally, stop);
}

LiteralFinder::Counted LiteralFinder::find_counting_with(ScanLevel level, const std::uint8_t* p, std::size_t n,
                                                         std::size_t from, std::uint8_t tally, std::uint8_t stop) const {
  if (from > n) return {};
  if (level == ScanLevel::Avx2 && needle_.size() > 1)
    return find_counting_avx2(needle_, rare1_, rare2_, p, n, from, tally, stop);
  return counted_portable(find_with(level, p, n, from), p, n, from, tally, stop);
}

}  // namespace ombrix::text
