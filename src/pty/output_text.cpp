#include "pty/output_text.h"

#include <cstdint>
#include <utility>

#include "text/utf8.h"

namespace ombrix::pty {
namespace {

// The length of a sequence at the end of `p` that is well-formed but needs more bytes.
std::size_t cut_off_tail(const std::uint8_t* p, std::size_t n) {
  for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
    const std::uint8_t b = p[n - k];
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: its lead stands further back
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (need > k && text::is_valid_utf8_prefix_of_longer(p + n - k, k)) return k;
    return 0;
  }
  return 0;
}

}  // namespace

std::string take_output_text(std::string& bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t valid = text::utf8_valid_prefix(p, n);
  if (valid == n) return std::exchange(bytes, std::string());
  const std::size_t tail = cut_off_tail(p, n);
  // The cut-off tail waits for the next read even after an ill-formed byte: otherwise one
  // stray byte would garble the next character split between two reads.
  std::string out =
      valid + tail == n ? bytes.substr(0, valid) : text::to_valid_utf8(std::string_view(bytes).substr(0, n - tail));
  bytes.erase(0, n - tail);
  return out;
}

}  // namespace ombrix::pty
