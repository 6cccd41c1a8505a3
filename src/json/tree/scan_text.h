// The bytes the structure scanner reads: a text in memory, or a file far larger than memory
// read through positional reads one window at a time. Either way the scanner sees byte
// offsets into the whole text and never holds more than one window.
//
// A ScanText lives for one request and is not shared between threads. Besides the window it
// keeps the structural-byte mask of the last 64-byte block it was asked for.
//
// A read that comes short (another program truncated the file) throws TextChanged: no scan
// answers from a text that is no longer the one it started on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/byte_scan.h"

namespace ombrix::json::tree {

// The bytes a container scan stops at: string quotes and escapes, brackets, separators and
// the start of a comment. Inside a string only the first two matter.
inline constexpr text::ByteSet kStructuralBytes{'"', '\\', '[', ']', '{', '}', ',', '/'};

struct TextChanged {};

class ScanText {
 public:
  // Copies bytes [offset, offset + n) to dst; answers how many arrived (fewer only when the
  // source ended early, a file that shrank under the reader).
  using ReadFn = std::function<std::size_t(std::uint64_t offset, void* dst, std::size_t n)>;

  static constexpr std::size_t kDefaultWindow = std::size_t{1} << 20;

  // A text in memory, read in place; it must outlive the ScanText.
  explicit ScanText(std::string_view bytes);
  // A text of `length` bytes behind `read`. The window is rounded up to a multiple of 64.
  ScanText(std::uint64_t length, ReadFn read, std::size_t window = kDefaultWindow);

  ScanText(const ScanText&) = delete;
  ScanText& operator=(const ScanText&) = delete;

  std::uint64_t length() const { return length_; }

  // The byte at offset (offset < length()).
  std::uint8_t byte(std::uint64_t offset) {
    if (offset - win_start_ >= win_len_) load(offset);
    return win_[offset - win_start_];
  }

  // The bytes from offset (< length()) to the end of the window holding it: at least one.
  std::string_view run(std::uint64_t offset) {
    if (offset - win_start_ >= win_len_) load(offset);
    return {reinterpret_cast<const char*>(win_) + (offset - win_start_),
            static_cast<std::size_t>(win_len_ - (offset - win_start_))};
  }

  // The bytes of the 64-byte block that starts at `block` (a multiple of 64, < length()):
  // all 64, or fewer at the end of the text. Valid until the next call that reads.
  const std::uint8_t* block_bytes(std::uint64_t block, std::size_t& n) {
    if (block - win_start_ >= win_len_) load(block);
    std::uint64_t at = block - win_start_;
    n = static_cast<std::size_t>(win_len_ - at < 64 ? win_len_ - at : 64);
    return win_ + at;
  }

  // The first structural byte at or after `from`, or length().
  std::uint64_t next_structural(std::uint64_t from) {
    while (from < length_) {
      std::uint64_t block = from & ~std::uint64_t{63};
      if (block != mask_block_) load_mask(block);
      std::uint64_t m = mask_ >> (from & 63);
      if (m) return from + static_cast<std::uint64_t>(__builtin_ctzll(m));
      from = block + 64;
    }
    return length_;
  }

  // The first offset at or after `from` holding `b`, or length().
  std::uint64_t find_byte(std::uint64_t from, std::uint8_t b);
  // The first offset at or after `from` where `needle` (two bytes) starts, or length().
  std::uint64_t find_pair(std::uint64_t from, char first, char second);

  // Appends bytes [offset, offset + n) clipped to the text.
  void append(std::uint64_t offset, std::uint64_t n, std::string& out);

 private:
  void load(std::uint64_t offset);
  void load_mask(std::uint64_t block);

  std::uint64_t length_;
  ReadFn read_;
  std::size_t window_;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* win_ = nullptr;
  std::uint64_t win_start_ = 0;
  std::uint64_t win_len_ = 0;
  std::uint64_t mask_block_ = ~std::uint64_t{0};
  std::uint64_t mask_ = 0;
};

}  // namespace ombrix::json::tree
