/*
 * Writes small KEY=value files and checks that the system name comes from the first listed file
 * that has one.
 */
#include "platform/system_name.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace ombrix::platform {
namespace {

TEST(SystemName, TakesTheDistributionsOwnWordsAndAlwaysSaysLinux) {
  testing::ScratchDir scratch;
  auto write = [&](const char* name, const char* text) { return scratch.write(name, text); };
  auto debian = write("debian", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
  auto plain = write("plain", "NAME=Alpine\n");
  // The file holds backslash-escaped quotes inside single quotes, and both layers must go.
  auto quoted = write("quoted", "PRETTY_NAME='Some \\\"OS\\\" 2'\n");
  auto empty = write("empty", "ID=x\n");
  auto missing = scratch.path() / "missing";

  // A name already containing Linux stays as it is; others are wrapped, as in Linux (Alpine).
  EXPECT_EQ(system_name_from({debian}), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(system_name_from({plain}), "Linux (Alpine)");
  EXPECT_EQ(system_name_from({quoted}), "Linux (Some \"OS\" 2)");
  EXPECT_EQ(system_name_from({missing, empty, plain}), "Linux (Alpine)");
  EXPECT_EQ(system_name_from({missing, empty}), "Linux");
  EXPECT_NE(system_name().find("Linux"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::platform
