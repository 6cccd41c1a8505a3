// The output buffer of the formatter's minify and pretty modes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <sys/mman.h>

namespace ombrix::json {

// The output of minify and pretty mode. The string's reservation is only virtual memory;
// the room in front of the write cursor is zero-filled a bounded chunk at a time, so the
// pages a run touches are the pages it writes.
class Output {
 public:
  void reserve(std::size_t n) {
    buf_.reserve(n);
    w_ = lim_ = buf_.data();
    prefer_huge_pages(buf_.data(), buf_.capacity());
  }
  [[gnu::always_inline]] char* room(std::size_t n) {
    if (static_cast<std::size_t>(lim_ - w_) < n) grow(n);
    return w_;
  }
  [[gnu::always_inline]] void put(char c) {
    room(1);
    *w_++ = c;
  }
  [[gnu::always_inline]] void put(const char* s, std::size_t n) {
    room(n);
    std::memcpy(w_, s, n);
    w_ += n;
  }
  // Copies a short token with one fixed-size move; the caller guarantees that `kWide` bytes
  // are readable at s. Bytes past n land in the room ahead and are overwritten later.
  static constexpr std::size_t kWide = 32;
  [[gnu::always_inline]] void put_short(const char* s, std::size_t n) {
    room(kWide);
    std::memcpy(w_, s, kWide);
    w_ += n;
  }
  void advance(std::size_t n) { w_ += n; }
  char* cursor() const { return w_; }
  std::size_t size() const { return static_cast<std::size_t>(w_ - buf_.data()); }
  char back() const { return w_[-1]; }
  char at(std::size_t i) const { return buf_.data()[i]; }
  const char* data() const { return buf_.data(); }
  void truncate(std::size_t n) { w_ = buf_.data() + n; }
  std::string take() {
    buf_.resize(size());
    return std::move(buf_);
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  // A large output is written once from start to end: huge pages spare the kernel one page
  // fault per 4 KiB, which would otherwise cost as much as the formatting itself.
  static void prefer_huge_pages(char* p, std::size_t n) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = 2u << 20;
    if (n < 2 * kHuge) return;
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
  }

  [[gnu::noinline]] void grow(std::size_t n) {
    std::size_t len = size();
    std::size_t want = len + n;
    std::size_t next = buf_.size() + kChunk;
    if (next > buf_.capacity()) next = buf_.capacity();
    if (next < want) next = want;
    bool moved = next > buf_.capacity();
    buf_.resize(next);
    if (moved) prefer_huge_pages(buf_.data(), buf_.capacity());
    w_ = buf_.data() + len;
    lim_ = buf_.data() + buf_.size();
  }

  std::string buf_;
  char* w_ = nullptr;
  char* lim_ = nullptr;
};

}  // namespace ombrix::json
