// Shared pieces of the fuzz targets: reading one input as a sequence of choices followed by
// data, and the check that turns a broken promise into a crash the fuzzer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ombrix::fuzz {

// A failed check prints where and why, then aborts: libFuzzer saves the input.
[[noreturn]] inline void fail(const char* what, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n%s\n", what, file, line, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::ombrix::fuzz::fail(#cond, __FILE__, __LINE__, ""); \
  } while (0)
#define FUZZ_CHECK_MSG(cond, detail) \
  do {                               \
    if (!(cond)) ::ombrix::fuzz::fail(#cond, __FILE__, __LINE__, (detail)); \
  } while (0)

// Choices are taken from the front; what is left is the data. An exhausted input answers
// zeros, so every input is a valid sequence of choices.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  std::size_t remaining() const { return size_ - pos_; }

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool flag() { return (byte() & 1) != 0; }

  // A number in [0, max], from as few bytes as max needs.
  std::uint64_t number(std::uint64_t max) {
    if (max == 0) return 0;
    std::uint64_t value = 0;
    for (std::uint64_t span = max; span != 0; span >>= 8) value = (value << 8) | byte();
    return max == UINT64_MAX ? value : value % (max + 1);
  }

  // Up to n bytes.
  std::string_view bytes(std::size_t n) {
    if (n > remaining()) n = remaining();
    std::string_view out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  // A piece whose length (up to max) is the next choice.
  std::string_view piece(std::size_t max) { return bytes(static_cast<std::size_t>(number(max))); }
  std::string_view rest() { return bytes(remaining()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

inline const std::uint8_t* as_bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// Printable form of a short byte string for check messages.
inline std::string shown(std::string_view s, std::size_t limit = 200) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (s.size() > limit) out += "... (" + std::to_string(s.size()) + " bytes)";
  return out;
}

}  // namespace ombrix::fuzz
