// The end of a server's standard error, kept within its cap.
#include "lsp/stderr_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::lsp {
namespace {

TEST(StderrText, KeepsOnlyTheEndOfALongOutput) {
  StderrText text;
  std::string all;
  for (int i = 0; all.size() < 20000; ++i) {
    std::string line = "line " + std::to_string(i) + "\n";
    all += line;
  }
  for (std::size_t at = 0; at < all.size(); at += 4096) {
    text.append(std::string_view(all).substr(at, 4096));
    EXPECT_LE(text.trimmed().size(), kStderrCap);
  }
  const std::string kept = text.trimmed();
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(all.substr(all.size() - kept.size() - 1, kept.size()), kept);  // a suffix, minus the last line feed
}

TEST(StderrText, ACutRightAfterTheCapLeavesAtMostTheKeptPart) {
  StderrText text;
  text.append(std::string(kStderrCap, 'a'));
  EXPECT_EQ(text.trimmed().size(), kStderrCap);
  text.append("b");
  EXPECT_EQ(text.trimmed(), std::string(kStderrKeep - 1, 'a') + "b");
}

TEST(StderrText, CutsAtACharacterBoundaryAndRepairsEachRead) {
  StderrText text;
  // Two-byte characters: the cut position falls inside one and moves past it.
  std::string e_acute;
  for (std::size_t i = 0; i < kStderrCap / 2 + 1; ++i) e_acute += "\xC3\xA9";
  text.append("x" + e_acute + "y");
  const std::string kept = text.trimmed();
  EXPECT_EQ(kept.size(), kStderrKeep - 1);
  EXPECT_EQ(kept.substr(0, 2), "\xC3\xA9");
  // A character split between two reads becomes replacement characters.
  StderrText split;
  split.append("a\xC3");
  split.append("\xA9z");
  EXPECT_EQ(split.trimmed(), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
  StderrText blank;
  blank.append("  \n\tpanic: bad\n\n");
  EXPECT_EQ(blank.trimmed(), "panic: bad");
}

}  // namespace
}  // namespace ombrix::lsp
