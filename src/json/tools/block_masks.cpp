/*
 * Classifies text in 64-byte blocks into two bit masks, one for non-blank bytes and one for bytes
 * that matter inside a string. The widest variant the processor supports is picked at run time,
 * and each variant gives the same bits for the same bytes. BlockMasks::load runs the chosen one
 * and keeps its masks for the searches in the header.
 */
#include "json/tools/block_masks.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ombrix::json::scan {
namespace {

[[maybe_unused]] Masks masks_portable(const char* p) {
  Masks m{0, 0};
  for (int i = 0; i < 64; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    bool special = c == '"' || c == '\\' || c < 0x20;
    m.nonblank |= std::uint64_t{!blank} << i;
    m.special |= std::uint64_t{special} << i;
  }
  return m;
}

#if defined(__x86_64__)
// Four 16-byte loads, each filling its own 16 bits of the masks. The unsigned maximum with 0x1F
// equals 0x1F just for bytes up to 0x1F: 0x0A gives 0x1F and counts as special, while 0x80 stays
// 0x80 and does not.
Masks masks_sse2(const char* p) {
  const __m128i sp = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                tab = _mm_set1_epi8('\t'), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                below = _mm_set1_epi8(0x1F);
  Masks m{0, 0};
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, lf)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, tab)));
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmpeq_epi8(_mm_max_epu8(v, below), below));
    // The inversion also sets the bits above the low 16, so the cast to 16 bits must come before
    // the shift or they would spill into later lanes.
    m.nonblank |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(~_mm_movemask_epi8(blank))) << (16 * i);
    m.special |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(special))) << (16 * i);
  }
  return m;
}

// Compiled for AVX2 whatever the build's baseline, so it may run only after the processor check in
// best_mask_function.
[[gnu::target("avx2")]] Masks masks_avx2(const char* p) {
  const __m256i sp = _mm256_set1_epi8(' '), lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                tab = _mm256_set1_epi8('\t'), quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'),
                below = _mm256_set1_epi8(0x1F);
  Masks m{0, 0};
  for (int i = 0; i < 2; ++i) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    __m256i blank = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, sp), _mm256_cmpeq_epi8(v, lf)),
                                    _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, tab)));
    __m256i special = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, backslash)),
                                      _mm256_cmpeq_epi8(_mm256_max_epu8(v, below), below));
    // Going through 32 unsigned bits keeps a set bit 31 from being sign-extended over the upper
    // half.
    m.nonblank |= static_cast<std::uint64_t>(~static_cast<std::uint32_t>(_mm256_movemask_epi8(blank))) << (32 * i);
    m.special |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(special))) << (32 * i);
  }
  return m;
}
#endif

}  // namespace

MaskFunction best_mask_function() {
#if defined(__x86_64__)
  static const MaskFunction best = __builtin_cpu_supports("avx2") ? masks_avx2 : masks_sse2;
  return best;
#else
  return masks_portable;
#endif
}

// `block` must be a multiple of 64 below size_, or the subtraction would wrap. With size_ 100,
// block 0 is read in place and block 64 has 36 bytes left, so it goes through the padded copy.
void BlockMasks::load(std::size_t block) {
  cached_ = block;
  if (size_ - block >= 64) {
    masks_ = compute_(begin_ + block);
    return;
  }
  // The last, partial block: the bytes past the end read as blanks, which are neither
  // tokens nor string specials, so both searches run out at the end.
  char tail[64];
  std::memset(tail, ' ', sizeof tail);
  std::memcpy(tail, begin_ + block, size_ - block);
  masks_ = compute_(tail);
}

}  // namespace ombrix::json::scan
