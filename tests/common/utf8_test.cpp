#include "common/utf8.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(Utf8, IllFormedSequencesBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain /path", "plain /path"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC0\xAF", r + r},                    // overlong lead bytes are never valid
      {"\xE2\x82", r},                        // truncated at the end: one replacement
      {"\xE2\x82" "x", r + "x"},              // truncated before ASCII: the ASCII stays
      {"\xED\xA0\x80", r + r + r},            // a surrogate: the second byte is out of range
      {"\xF4\x90\x80\x80", r + r + r + r},    // above U+10FFFF
      {"\xF0\x9F\x98", r},
      {"\x80\x80", r + r},
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ombrix
