// The UTF-8 validator's implementations against an independent reference, on every pair of
// bytes and on random mixtures of well-formed and broken sequences across block edges.
#include <gtest/gtest.h>

#include <random>

#include "text/utf8.h"

namespace ombrix::text {
namespace {

using detail::Utf8Level;

// The longest well-formed prefix, by code point arithmetic rather than byte ranges.
std::size_t reference_valid_prefix(const std::uint8_t* in, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    std::uint8_t b = in[i];
    std::size_t len;
    std::uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else {
      return i;
    }
    // A sequence cut off by the end of the input is ill-formed from its lead byte, so the prefix
    // ends at i. The check also keeps the loop below from reading past n.
    if (i + len > n) return i;
    for (std::size_t k = 1; k < len; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (in[i + k] & 0x3F);
    }
    // The smallest code point allowed for each length rejects overlong forms: C0 80 decodes to 0,
    // below 0x80. The upper bound turns away F5 80 80 80, which decodes to 0x140000, and the last
    // range refuses surrogates such as ED A0 80, which is 0xD800.
    std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return i;
}

std::vector<Utf8Level> levels() {
  std::vector<Utf8Level> out;
  for (auto l : {Utf8Level::Portable, Utf8Level::Ssse3, Utf8Level::Avx2})
    if (detail::utf8_level_available(l)) out.push_back(l);
  return out;
}

TEST(Utf8Validator, EveryPairOfBytesAfterEveryPaddingLength) {
  for (Utf8Level level : levels()) {
    // Padding 15 splits the pair over offsets 15 and 16, padding 31 over 31 and 32, and padding 62
    // ends it on offset 63.
    for (std::size_t pad : {0u, 13u, 14u, 15u, 29u, 30u, 31u, 62u}) {
      // The bytes after the pair stay 'a', so no lead byte finds a second continuation byte. The
      // expected prefix is therefore the whole buffer for a valid two-byte pair such as C3 A9, and
      // pad for any other.
      std::vector<std::uint8_t> buf(pad + 2 + 40, 'a');
      for (int a = 0x80; a < 0x100; ++a)
        for (int b = 0; b < 0x100; ++b) {
          buf[pad] = static_cast<std::uint8_t>(a);
          buf[pad + 1] = static_cast<std::uint8_t>(b);
          std::size_t expected = reference_valid_prefix(buf.data(), buf.size());
          ASSERT_EQ(detail::utf8_valid_prefix_with(level, buf.data(), buf.size()), expected)
              << static_cast<int>(level) << " pad " << pad << " " << a << " " << b;
        }
    }
  }
}

TEST(Utf8Validator, RandomMixturesAgreeWithTheReference) {
  const std::vector<std::string> pieces = {
      "a", "z", "\n", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xE2\x82\xAC", "\xC3\xA9",
      // broken ones
      "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80", "\xFF", "\xC2", "\xE2\x82", "\xF0\x90\x80"};
  std::mt19937 rng(1234);
  auto all = levels();
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    std::size_t count = rng() % 60;
    bool broken = rng() % 4 == 0;
    for (std::size_t k = 0; k < count; ++k) {
      // The first 13 pieces are the well-formed ones, so this number must follow the list when it
      // changes. About three rounds in four use only those and expect the full length.
      std::size_t limit = broken ? pieces.size() : 13;
      s += pieces[rng() % limit];
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    std::size_t expected = reference_valid_prefix(p, s.size());
    for (Utf8Level level : all)
      ASSERT_EQ(detail::utf8_valid_prefix_with(level, p, s.size()), expected) << static_cast<int>(level) << " " << ::testing::PrintToString(s);
    ASSERT_EQ(utf8_valid_prefix(p, s.size()), expected);
  }
}

}  // namespace
}  // namespace ombrix::text
