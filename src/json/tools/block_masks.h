// The byte classes of the JSON hot loops, computed 64 bytes at a time into bit masks and
// cached, so that skipping blanks and walking a string cost a shift and a bit count per
// token instead of a vector load and compare each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ombrix::json::scan {

struct Masks {
  std::uint64_t nonblank;  // not space, tab, LF or CR
  std::uint64_t special;   // a quotation mark, a backslash or a byte below 0x20
};

// Fills the masks of 64 readable bytes at p; bit i stands for p[i].
using MaskFunction = Masks (*)(const char* p);
MaskFunction best_mask_function();

class BlockMasks {
 public:
  BlockMasks(const char* begin, const char* end)
      : begin_(begin), end_(end), size_(static_cast<std::size_t>(end - begin)), compute_(best_mask_function()) {}

  // The first byte at or after p that is not JSON whitespace, or the end.
  const char* next_nonblank(const char* p) {
    for (;;) {
      if (p >= end_) return end_;
      std::size_t pos = static_cast<std::size_t>(p - begin_);
      std::size_t block = pos & ~std::size_t{63};
      if (block != cached_) load(block);
      std::uint64_t m = masks_.nonblank >> (pos & 63);
      if (m) return p + __builtin_ctzll(m);
      p = begin_ + block + 64;
    }
  }

  // The first quotation mark, backslash or control byte at or after p, or the end.
  const char* next_special(const char* p) {
    for (;;) {
      if (p >= end_) return end_;
      std::size_t pos = static_cast<std::size_t>(p - begin_);
      std::size_t block = pos & ~std::size_t{63};
      if (block != cached_) load(block);
      std::uint64_t m = masks_.special >> (pos & 63);
      if (m) return p + __builtin_ctzll(m);
      p = begin_ + block + 64;
    }
  }

 private:
  void load(std::size_t block);

  const char* begin_;
  const char* end_;
  std::size_t size_;
  MaskFunction compute_;
  std::size_t cached_ = ~std::size_t{0};
  Masks masks_{0, 0};
};

}  // namespace ombrix::json::scan
