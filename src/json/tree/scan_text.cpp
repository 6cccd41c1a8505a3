#include "json/tree/scan_text.h"

#include <string.h>

#include <algorithm>

namespace ombrix::json::tree {

ScanText::ScanText(std::string_view bytes)
    : length_(bytes.size()),
      window_(0),
      win_(reinterpret_cast<const std::uint8_t*>(bytes.data())),
      win_start_(0),
      win_len_(bytes.size()) {}

ScanText::ScanText(std::uint64_t length, ReadFn read, std::size_t window)
    : length_(length), read_(std::move(read)), window_(std::max<std::size_t>(64, (window + 63) & ~std::size_t{63})) {}

void ScanText::load(std::uint64_t offset) {
  // Only a text behind positional reads has windows to move; in memory every offset the
  // scanner asks for is inside the text.
  if (!read_ || offset >= length_) throw TextChanged{};
  // Windows start at multiples of their size, so a 64-byte block never straddles two.
  std::uint64_t start = offset / window_ * window_;
  auto n = static_cast<std::size_t>(std::min<std::uint64_t>(window_, length_ - start));
  if (buffer_.size() < window_) buffer_.resize(window_);
  win_len_ = 0;  // nothing valid while the read runs, in case it throws
  std::size_t got = read_(start, buffer_.data(), n);
  if (got < n) throw TextChanged{};
  win_ = buffer_.data();
  win_start_ = start;
  win_len_ = n;
}

void ScanText::load_mask(std::uint64_t block) {
  if (block - win_start_ >= win_len_) load(block);
  std::uint64_t at = block - win_start_;
  auto n = static_cast<std::size_t>(std::min<std::uint64_t>(64, win_len_ - at));
  mask_ = text::byte_set_mask(win_ + at, n, kStructuralBytes);
  mask_block_ = block;
}

std::uint64_t ScanText::find_byte(std::uint64_t from, std::uint8_t b) {
  while (from < length_) {
    std::string_view r = run(from);
    std::uint64_t seen = 0;
    std::size_t at = text::find_nth_byte(reinterpret_cast<const std::uint8_t*>(r.data()), r.size(), b, 1, &seen);
    if (at != text::kNotFound) return from + at;
    from += r.size();
  }
  return length_;
}

std::uint64_t ScanText::find_pair(std::uint64_t from, char first, char second) {
  const char needle[2] = {first, second};
  while (from < length_) {
    std::string_view r = run(from);
    if (const void* hit = memmem(r.data(), r.size(), needle, 2))
      return from + static_cast<std::uint64_t>(static_cast<const char*>(hit) - r.data());
    std::uint64_t next = from + r.size();
    // The pair may straddle two windows.
    if (r.back() == first && next < length_ && byte(next) == static_cast<std::uint8_t>(second)) return next - 1;
    from = next;
  }
  return length_;
}

void ScanText::append(std::uint64_t offset, std::uint64_t n, std::string& out) {
  std::uint64_t end = offset + std::min(n, length_ - std::min(offset, length_));
  while (offset < end) {
    std::string_view r = run(offset);
    auto take = static_cast<std::size_t>(std::min<std::uint64_t>(r.size(), end - offset));
    out.append(r.data(), take);
    offset += take;
  }
}

}  // namespace ombrix::json::tree
