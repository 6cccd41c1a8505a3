#include "pty/output_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::pty {
namespace {

// Feeds the reads one after another; answers the texts handed out and what is held at the end.
std::pair<std::vector<std::string>, std::string> feed(const std::vector<std::string>& reads) {
  std::vector<std::string> texts;
  std::string held;
  for (const auto& r : reads) {
    held += r;
    texts.push_back(take_output_text(held));
  }
  return {texts, held};
}

TEST(OutputText, CharactersSplitBetweenReadsArriveWholeWithTheSecond) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> texts;
    std::string held;
  } cases[] = {
      {"plain", {"abc", "def"}, {"abc", "def"}, ""},
      {"two-byte split", {"a\xC3", "\xA9z"}, {"a", "\xC3\xA9z"}, ""},
      {"four-byte split twice", {"\xF0\x9F", "\x98", "\x80!"}, {"", "", "\xF0\x9F\x98\x80!"}, ""},
      {"cut off at the end", {"ok\xE2\x82"}, {"ok"}, "\xE2\x82"},
      {"ill-formed byte", {"a\xFF" "b"}, {"a" + fffd + "b"}, ""},
      {"ill-formed lead in the tail", {"a\xC0"}, {"a" + fffd}, ""},
      {"surrogate", {"\xED\xA0\x80"}, {fffd + fffd + fffd}, ""},
      // An ill-formed byte must not garble a character that a read boundary splits later on.
      {"ill-formed then split", {"\xFF" "x\xE2\x82", "\xAC"}, {fffd + "x", "\xE2\x82\xAC"}, ""},
      {"continuation without a lead", {"\x80" "a"}, {fffd + "a"}, ""},
      {"tail broken by the next read", {"\xE2\x82", "z"}, {"", fffd + "z"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [texts, held] = feed(c.reads);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(held, c.held);
  }
}

}  // namespace
}  // namespace ombrix::pty
