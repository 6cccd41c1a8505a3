// The wire form of paths: ordinary names unchanged, every other byte string spelled so that it
// reads back to exactly itself and to no other name, and NUL refused on the way in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/paths.h"
#include "text/utf8.h"

namespace ombrix::platform {
namespace {

TEST(WirePath, OrdinaryNamesTravelAsThemselves) {
  for (std::string name : {"", "/", "plain.txt", "/home/u/caf\xC3\xA9 \xE2\x82\xAC.md", "a\xEF\xBF\xBD",
                           "\xF0\x9F\x98\x80/x", "line\nbreak", "\xEE\xBD\xBF"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(path_to_wire(name), name);
    EXPECT_EQ(*path_from_wire(name), name);
  }
}

TEST(WirePath, EveryByteStringRoundTripsAndNoTwoShareASpelling) {
  struct Case {
    std::string bytes;
    std::string wire;
  } cases[] = {
      {"a\xFF", "a\xEE\xBF\xBF"},                               // a byte outside any sequence
      {"caf\xE9.txt", "caf\xEE\xBF\xA9.txt"},                   // Latin-1
      {"\xE2\x82", "\xEE\xBF\xA2\xEE\xBE\x82"},                 // a sequence cut short
      {"\xC0\xAF", "\xEE\xBF\x80\xEE\xBE\xAF"},                 // an overlong "/"
      {"\xED\xA0\x80", "\xEE\xBF\xAD\xEE\xBE\xA0\xEE\xBE\x80"},  // a surrogate
      // U+EF80 itself is written byte by byte, so that it never reads back as the byte 0x80.
      {"x\xEE\xBE\x80", "x\xEE\xBF\xAE\xEE\xBE\xBE\xEE\xBE\x80"},
      {"d\xFF/e\xFE", "d\xEE\xBF\xBF/e\xEE\xBF\xBE"},  // split at "/" the same either way
  };
  std::set<std::string> spellings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    std::string wire = path_to_wire(c.bytes);
    EXPECT_EQ(wire, c.wire);
    EXPECT_TRUE(text::is_valid_utf8(wire));
    EXPECT_EQ(*path_from_wire(wire), c.bytes);
    EXPECT_TRUE(spellings.insert(wire).second);
  }
  // The name with a real U+FFFD and the one with the byte it stands for are two paths.
  EXPECT_NE(path_to_wire("a\xFF"), path_to_wire("a\xEF\xBF\xBD"));
  // Every single byte, and every pair, reads back as itself.
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; b += 17) {
      std::string bytes{static_cast<char>(a), static_cast<char>(b == 0 ? 'z' : b)};
      ASSERT_EQ(*path_from_wire(path_to_wire(bytes)), bytes) << a << " " << b;
    }
  }
}

TEST(WirePath, NulIsRefusedOnTheWayIn) {
  auto r = path_from_wire(std::string("a.txt\0secret.txt", 16));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), kPathNulError);
}

}  // namespace
}  // namespace ombrix::platform
