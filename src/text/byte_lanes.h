// Small pieces shared by the vector loops of the byte-scan layer: counts kept in byte lanes
// (a lane is bumped by subtracting the 0xFF of a comparison) are summed once per stretch, so
// that the loops extract no masks while nothing is found.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace ombrix::text::detail {

__attribute__((target("avx2"))) inline std::uint64_t sum_byte_lanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(t)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(t, t)));
}

}  // namespace ombrix::text::detail
#endif
