// Eight bytes at a time: the word loads of the scalar loops that scan text for ASCII runs
// (the byte scans and the decoders' fast paths).
#pragma once

#include <cstdint>
#include <cstring>

namespace ombrix::text {

// The top bit of every byte of a word: set in a byte that is not ASCII.
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes at p as one word, in memory order (no alignment needed).
inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

}  // namespace ombrix::text
