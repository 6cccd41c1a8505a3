/*
 * Checks what a start request turns into before a terminal is opened: the argument list, the label
 * and the environment changes of the plan, and the refusal when no shell is usable. The size
 * limits and the test for bash are checked by themselves.
 */
#include "pty/start_plan.h"

#include <gtest/gtest.h>

namespace ombrix::pty {
namespace {

// A change without a value is shown as "<unset>", and the order of the plan is kept.
std::vector<std::string> env_names(const StartPlan& plan) {
  std::vector<std::string> out;
  for (const auto& e : plan.env) out.push_back(e.name + "=" + e.value.value_or("<unset>"));
  return out;
}

TEST(StartPlan, SizesAreClampedToTheirRanges) {
  struct Case {
    std::uint16_t cols, rows, want_cols, want_rows;
  } cases[] = {{5, 0, 10, 2}, {9999, 5000, 2000, 1000}, {80, 24, 80, 24}, {10, 2, 10, 2}, {2000, 1000, 2000, 1000}};
  // Columns stay within 10 to 2000 and rows within 2 to 1000, so 5 by 0 becomes 10 by 2. The last
  // two cases are the limits themselves.
  for (const auto& c : cases) {
    auto size = clamp_size(c.cols, c.rows);
    EXPECT_EQ(size.cols, c.want_cols);
    EXPECT_EQ(size.rows, c.want_rows);
  }
}

TEST(StartPlan, ACommandLineWinsOverTheShellAndIsPassedAsGiven) {
  // The shell list names bash, yet CHERE_INVOKING is not among the changes, since the command runs
  // under /bin/sh.
  StartRequest r{"/", 80, 24, "  ls -l ", std::vector<std::string>{"/bin/bash"}};
  auto plan = plan_start(r);
  ASSERT_TRUE(plan) << plan.message();
  EXPECT_EQ(plan->argv, (std::vector<std::string>{"/bin/sh", "-c", "  ls -l "}));
  EXPECT_EQ(plan->label, "the command");
  EXPECT_EQ(env_names(*plan), (std::vector<std::string>{"TERM=xterm-256color", "COLORTERM=truecolor"}));
}

TEST(StartPlan, TheShellListKeepsItsArgumentsAndTrimsOnlyTheProgram) {
  // A command of blanks counts as none, so the shell list is used. Its empty argument and the
  // space in " -i" must survive.
  StartRequest r{"/", 80, 24, " \t", std::vector<std::string>{"  /usr/bin/BASH.EXE ", "--login", "", " -i"}};
  auto plan = plan_start(r);
  ASSERT_TRUE(plan) << plan.message();
  EXPECT_EQ(plan->argv, (std::vector<std::string>{"/usr/bin/BASH.EXE", "--login", "", " -i"}));
  EXPECT_EQ(plan->label, "the shell");
  EXPECT_EQ(env_names(*plan),
            (std::vector<std::string>{"CHERE_INVOKING=1", "TERM=xterm-256color", "COLORTERM=truecolor"}));
}

TEST(StartPlan, NoUsableShellIsRefused) {
  using Shell = std::optional<std::vector<std::string>>;
  // An argument behind a blank program does not move up to take its place.
  for (const Shell& shell : {Shell(), Shell(std::vector<std::string>()), Shell(std::vector<std::string>{"   ", "-i"})}) {
    auto plan = plan_start(StartRequest{"/", 80, 24, std::nullopt, shell});
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.message(), "No shell is set. Choose one in Settings > Terminal.");
  }
}

TEST(StartPlan, BashIsKnownByItsFileStem) {
  struct Case {
    const char* program;
    bool bash;
  } cases[] = {
      {"bash", true},       {"/bin/bash", true},     {"/opt/Git/bin/BASH.EXE", true}, {"bash.", true},
      {"/x/Bash.sh", true}, {"git-bash.exe", false}, {"/bin/sh", false},              {".bash", false},
      {"bash/zsh", false},  {"/usr/bin/bashx", false}, {"a.b.bash", false},          {"..", false},
  };
  // The last extension of the last path part is dropped: "bash." gives "bash" but "a.b.bash" gives
  // "a.b". A leading dot starts no extension, so ".bash" stays whole.
  for (const auto& c : cases) EXPECT_EQ(is_bash_program(c.program), c.bash) << c.program;
}

}  // namespace
}  // namespace ombrix::pty
