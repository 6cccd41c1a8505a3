/*
 * Checks parse_version() and compare_versions() against a table of version pairs and a list of
 * texts that must not parse.
 */
#include "update/version.h"

#include <gtest/gtest.h>


namespace ombrix::update {
namespace {

TEST(UpdateVersions, OrderBySemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numeric prerelease parts compare as numbers, so beta.2 comes before beta.10, and a number
  // ranks below a word, so alpha beats 1. A leading "v" and build metadata do not count.
  const Case cases[] = {
      {"1.0.1", "1.0.1", 0},         {"1.0.2", "1.0.1", 1},       {"v1.0.2", "1.0.1", 1},
      {"1.10.0", "1.9.9", 1},        {"2.0.0", "10.0.0", -1},     {"1.0.1-beta", "1.0.1", -1},
      {"1.0.1-beta.2", "1.0.1-beta.10", -1}, {"1.0.1-alpha", "1.0.1-1", 1}, {"1.0.1+build.5", "1.0.1", 0},
      {"1.0.1-rc.1", "1.0.1-rc", 1},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "1", "1.0", "1.0.x", "01.0.0", "1.0.0-", "1..0", "1.0.0-a..b"})
    EXPECT_FALSE(parse_version(bad).ok()) << bad;
}

}  // namespace
}  // namespace ombrix::update
