#include "text/utf8.h"

#include <gtest/gtest.h>

namespace ombrix::text {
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
}  // namespace ombrix::text

namespace ombrix::text {
namespace {

TEST(Utf8, RepairAppendsAndTellsWhetherItReplacedAnything) {
  // Long valid runs around the broken bytes go through the vectorised validator.
  const std::string run(200, 'a');
  const std::string accented = "caf\xC3\xA9";
  std::string out = "kept:";
  std::string in = run + accented + "\xFF" + run + "\xE2\x82";
  EXPECT_TRUE(append_valid_utf8(out, reinterpret_cast<const std::uint8_t*>(in.data()), in.size()));
  EXPECT_EQ(out, "kept:" + run + accented + std::string(kReplacementUtf8) + run + std::string(kReplacementUtf8));
  std::string clean;
  std::string valid = run + accented;
  EXPECT_FALSE(append_valid_utf8(clean, reinterpret_cast<const std::uint8_t*>(valid.data()), valid.size()));
  EXPECT_EQ(clean, valid);
}

TEST(Utf8, CodePointsWriteAsTheirShortestForm) {
  std::string out;
  for (std::uint32_t cp : {0x24u, 0xE9u, 0x20ACu, 0x1F600u}) append_utf8(out, cp);
  EXPECT_EQ(out, "$\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  std::size_t pos = 0;
  std::vector<char32_t> back;
  while (pos < out.size()) back.push_back(next_code_point(out, pos));
  EXPECT_EQ(back, (std::vector<char32_t>{0x24, 0xE9, 0x20AC, 0x1F600}));
}

}  // namespace
}  // namespace ombrix::text
