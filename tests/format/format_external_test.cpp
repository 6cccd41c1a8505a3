/*
 * Runs formatters as child processes through format_external and checks what comes back: the
 * output, or an error text and whether the program was found. Most tests write small shell scripts
 * into a scratch folder and use a policy that searches only there, so exit codes, streams and
 * hangs can be staged at will. Others use the system policy with the installed formatters, which
 * must be present for those tests to pass. The last test sends the same requests through the
 * command harness and checks the JSON answers and argument errors.
 */
#include "format/format_external.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "format/commands.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::format {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A folder of stand-in formatter programs (shell scripts) and a policy that finds only them.
struct StubTools {
  testing::ScratchDir dir;
  FormatterPolicy policy;

  StubTools() {
    fs::create_directories(dir / "bin");
    // Replaces the search path instead of extending it, so an installed program with the same name
    // as a script cannot be picked up by mistake.
    policy.search_path = (dir / "bin").string();
    // Ample for a short script even on a busy machine; the test of the limits lowers it.
    policy.time_limit = 20s;
  }

  // A tool needs both halves: an executable file in the searched folder and its name in the
  // policy's list. With only the name it counts as not found, and without the name it is refused
  // before any search.
  void add(const std::string& name, const std::string& script) {
    auto path = dir.write("bin/" + name, "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
    policy.tools.push_back(name);
  }

  FormatResult run(const std::string& tool, std::string text = "", std::optional<std::string> cwd = std::nullopt,
                   std::vector<std::string> args = {}) {
    return format_external(FormatRequest{tool, std::move(args), std::move(text), std::move(cwd)}, policy);
  }
};

// The program's own policy, with the real formatters that ./dev installs.
FormatResult run_installed(const std::string& tool, std::vector<std::string> args, std::string text,
                           std::optional<std::string> cwd = std::nullopt) {
  return format_external(FormatRequest{tool, std::move(args), std::move(text), std::move(cwd)},
                         FormatterPolicy::system());
}

// The fixed seed gives the same text on each run. Line feeds at 80, 161, 242 and so on make lines
// of 80 letters.
std::string random_text(std::size_t n) {
  std::mt19937_64 rng(7);
  std::string s(n, ' ');
  for (auto& c : s) c = static_cast<char>('a' + rng() % 26);
  for (std::size_t i = 80; i < n; i += 81) s[i] = '\n';
  return s;
}

// Resolves links, to match the physical path that "pwd -P" prints when the scratch folder itself
// lies behind a link. The path has to exist, as canonical throws otherwise.
std::string real_path(const fs::path& p) { return fs::canonical(p).string(); }

// With exit code 0 the output counts. Otherwise the error is standard error, or standard output if
// that is blank, or a sentence with the exit code if both are empty.
TEST(FormatExternal, ResultRulesPickTheOutputOrTheRightStream) {
  StubTools tools;
  tools.add("upper", "tr a-z A-Z");
  tools.add("diagnostics-on-stdout", "cat >/dev/null; echo 'line 1: bad'; exit 1");
  // Line feed, tab, carriage return and form feed together still count as blank, so the message on
  // standard output is used. The vertical tab two scripts further down does not count as blank.
  tools.add("blank-stderr", "cat >/dev/null; printf '\\n\\t\\r\\f' >&2; echo 'message on stdout'; exit 2");
  tools.add("stderr-wins", "cat >/dev/null; echo out; echo 'real error' >&2; exit 1");
  tools.add("vertical-tab-is-text", "cat >/dev/null; printf '\\v' >&2; echo out; exit 1");
  tools.add("silent-failure", "cat >/dev/null; exit 3");
  // Octal 377 is the byte FF, which never occurs in UTF-8; it comes back as the replacement
  // character EF BF BD instead of failing the run.
  tools.add("invalid-utf8", "cat >/dev/null; printf 'a\\377b'");
  tools.add("invalid-utf8-error", "cat >/dev/null; printf 'x\\300y' >&2; exit 1");

  // The expected "b" after the replacement character is a separate literal because b is a hex
  // digit and would otherwise be read as part of the escape \xBD.
  struct Case {
    const char* tool;
    bool ok;
    const char* output;
    const char* error;
  } cases[] = {
      {"upper", true, "HELLO\n", ""},
      {"diagnostics-on-stdout", false, "", "line 1: bad\n"},
      {"blank-stderr", false, "", "message on stdout\n"},
      {"stderr-wins", false, "", "real error\n"},
      {"vertical-tab-is-text", false, "", "\v"},
      {"silent-failure", false, "", "silent-failure ended with exit code 3"},
      {"invalid-utf8", true, "a\xEF\xBF\xBD" "b", ""},
      {"invalid-utf8-error", false, "", "x\xEF\xBF\xBDy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    FormatResult r = tools.run(c.tool, "hello\n");
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.error, c.error);
    // Each script was found and started, so even a failing one must not be reported as missing.
    EXPECT_FALSE(r.not_found);
  }
}

TEST(FormatExternal, EightMebibytesThroughTeeToBothStreamsDoNotDeadlock) {
  // tee copies every input byte to standard output and to standard error: the input is still
  // being written while both output pipes fill up.
  StubTools tools;
  // Here the real tee is allowed and searched for in the system folders; the scratch folder goes
  // unused.
  tools.policy.tools.push_back("tee");
  tools.policy.search_path = "/usr/bin:/bin";
  std::string text = random_text(8 * 1024 * 1024);
  FormatResult r = tools.run("tee", text, std::nullopt, {"/dev/stderr"});
  // On failure the error could be the whole 8 MiB copy from standard error, so only its start is
  // printed.
  ASSERT_TRUE(r.ok) << r.error.substr(0, 200);
  EXPECT_EQ(r.output.size(), text.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 8 MiB each.
  EXPECT_TRUE(r.output == text);
}

TEST(FormatExternal, AFormatterThatExitsWithoutReadingItsInputIsHeard) {
  // SIGPIPE at its default: a write into the closed pipe must not end this program.
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  StubTools tools;
  // Neither script reads its input, and 8 MiB is far more than a pipe holds, so the write is still
  // under way when the script exits. The broken pipe must not hide the script's own output or exit
  // code.
  tools.add("early-ok", "echo done");
  tools.add("early-fail", "echo 'cannot read that' >&2; exit 4");
  FormatResult ok = tools.run("early-ok", random_text(8 * 1024 * 1024));
  FormatResult failed = tools.run("early-fail", random_text(8 * 1024 * 1024));
  // Puts the former handling back before the checks, so that later tests in this process do not
  // inherit the default.
  sigaction(SIGPIPE, &old, nullptr);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.output, "done\n");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "cannot read that\n");
}

TEST(FormatExternal, LimitsKillTheFormatterAndSaySo) {
  StubTools tools;
  // exec replaces the shell with sleep, so killing the started process ends the sleep itself and
  // leaves no child behind that holds the pipes open.
  tools.add("hangs", "exec sleep 300");
  // Closes its output at once and runs on: only the wait can notice.
  tools.add("hangs-silently", "exec >/dev/null 2>&1; exec sleep 300");
  tools.add("floods", "exec yes formatted");
  tools.policy.time_limit = 1s;
  // Exactly 1 MiB, which is the figure the expected message gives.
  tools.policy.max_output = std::size_t{1} << 20;

  for (const char* tool : {"hangs", "hangs-silently"}) {
    SCOPED_TRACE(tool);
    auto start = std::chrono::steady_clock::now();
    FormatResult r = tools.run(tool, "text");
    // Leaves room for a slow machine beyond the limit of one second, yet stays far below the 300
    // seconds the script would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.error, std::string(tool) + " did not finish within 1 second");
  }
  FormatResult flood = tools.run("floods", "text");
  EXPECT_FALSE(flood.ok);
  // What arrived before the limit is dropped, so a truncated text cannot pass for a formatted one.
  EXPECT_EQ(flood.output, "");
  EXPECT_EQ(flood.error, "floods wrote more than 1 MiB of output");
}

TEST(FormatExternal, OnlyTheTableToolsRunAndOnlyFromAbsolutePathFolders) {
  // The program's own policy refuses anything outside the formatter table, paths included.
  for (const char* tool : {"sh", "/bin/sh", "../clang-format", ""}) {
    SCOPED_TRACE(tool);
    FormatResult r = run_installed(tool, {"-c", "echo ran"}, "");
    EXPECT_FALSE(r.ok);
    // Refused is not the same as missing: not_found stays false, so a caller can tell a tool that
    // may not run from one that is not installed.
    EXPECT_FALSE(r.not_found);
    EXPECT_EQ(r.error, std::string(tool) + " is not one of the formatters Ombrix runs");
  }

  // A checkout that carries its own "gofmt" must not get it run through an empty or relative
  // PATH entry, also when the formatter runs in that checkout.
  testing::ScratchDir checkout;
  fs::create_directories(checkout / "bin");
  // One copy lies where an empty entry or "." would find it and one where "bin" would, so each
  // kind of entry in the path below has something to hit.
  for (const char* name : {"gofmt", "bin/gofmt"}) {
    auto p = checkout.write(name, "#!/bin/sh\necho pwned\n");
    ::chmod(p.c_str(), 0755);
  }
  FormatterPolicy policy = FormatterPolicy::system();
  // Splits into empty, ".", "bin" and two more empty entries. None is absolute, so no folder is
  // left to search, and gofmt, though allowed, counts as not found.
  policy.search_path = ":.:bin::";
  FormatResult r = format_external(FormatRequest{"gofmt", {}, "package main\n", checkout.path().string()}, policy);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.not_found);
  EXPECT_EQ(r.error, "No such file or directory");
  EXPECT_EQ(r.output, "");
}

TEST(FormatExternal, MissingFormatterIsNotFound) {
  StubTools tools;
  // The name is on the list but no script is written, which sets this case apart from a refused
  // tool.
  tools.policy.tools.push_back("rustfmt");
  FormatResult r = tools.run("rustfmt", "fn main(){}");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.not_found);
  EXPECT_EQ(r.error, "No such file or directory");
}

TEST(FormatExternal, WorkingFolderIsTheGivenFolderOrElseOurs) {
  StubTools tools;
  tools.add("where", "cat >/dev/null; pwd -P");
  testing::ScratchDir project;
  auto file = project.write("main.c", "int x;\n");
  fs::create_directory(project / "real");
  fs::create_directory_symlink(project / "real", project / "link");
  const std::string ours = real_path(fs::current_path()) + "\n";

  // A folder that cannot be used is not an error: an empty string, a plain file and a missing path
  // all fall back to the test's own working folder. A link to a folder is followed.
  struct Case {
    const char* name;
    std::optional<std::string> cwd;
    std::string expected;
  } cases[] = {
      {"folder", project.path().string(), real_path(project.path()) + "\n"},
      {"link to a folder", (project / "link").string(), real_path(project / "real") + "\n"},
      {"none", std::nullopt, ours},
      {"empty", "", ours},
      {"a file", file.string(), ours},
      {"missing folder", (project / "gone").string(), ours},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormatResult r = tools.run("where", "", c.cwd);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.output, c.expected);
  }
}

TEST(FormatExternal, ProjectConfigurationCountsOnlyWhenTheFolderIsGiven) {
  // The interface gives the document's folder only for a trusted folder; without it the
  // project's ".clang-format" is not read.
  testing::ScratchDir project;
  // The width of 8 differs from the 2 that LLVM style uses, so the indentation alone shows whether
  // this file was read.
  project.write(".clang-format", "BasedOnStyle: LLVM\nIndentWidth: 8\n");
  const std::string source = "int main(){int x=1;return x;}\n";
  FormatResult trusted = run_installed("clang-format", {}, source, project.path().string());
  FormatResult untrusted = run_installed("clang-format", {}, source);
  ASSERT_TRUE(trusted.ok) << trusted.error;
  ASSERT_TRUE(untrusted.ok) << untrusted.error;
  EXPECT_EQ(trusted.output, "int main() {\n        int x = 1;\n        return x;\n}\n");
  EXPECT_EQ(untrusted.output, "int main() {\n  int x = 1;\n  return x;\n}\n");
}

TEST(FormatExternal, InstalledFormattersFormatTheirLanguages) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* input;
    const char* output;
  } cases[] = {
      {"clang-format", {"--style={BasedOnStyle: LLVM, IndentWidth: 4}"}, "int f(){return 1;}", "int f() { return 1; }"},
      {"shfmt", {"-"}, "if true; then\necho hi\nfi\n", "if true; then\n\techo hi\nfi\n"},
      {"gofmt", {}, "package main\nfunc main(){}\n", "package main\n\nfunc main() {}\n"},
      {"rustfmt", {"--edition", "2021", "--emit", "stdout"}, "fn main(){let x=1;}", "fn main() {\n    let x = 1;\n}\n"},
      {"sqlfluff", {"fix", "-"}, "select a,b from t where x=1\n", "select\n    a,\n    b\nfrom t where x = 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    FormatResult r = run_installed(c.tool, c.args, c.input);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.error, "");
  }
}

TEST(FormatExternal, SqlfluffFixedTextCountsDespiteViolationsItCannotFix) {
  // "SELECT *" breaks a rule that has no fix; the rest is still fixed and printed.
  FormatResult leftovers = run_installed("sqlfluff", {"fix", "-"}, "SELECT   * FROM t\n");
  // sqlfluff can end with a failure code when violations remain, so judging by the exit code alone
  // would throw the fixed text away.
  ASSERT_TRUE(leftovers.ok) << leftovers.error;
  EXPECT_EQ(leftovers.output, "SELECT * FROM t\n");
  // Text it cannot parse is a failure, with sqlfluff's reason.
  FormatResult unparsable = run_installed("sqlfluff", {"fix", "-"}, "select a from\n");
  EXPECT_FALSE(unparsable.ok);
  // Only a fragment is compared, since the rest of the report is sqlfluff's own wording and
  // layout.
  EXPECT_NE(unparsable.error.find("parsing errors found"), std::string::npos) << unparsable.error;
}

TEST(FormatExternal, CommandAnswersTheRecordInItsMemberOrder) {
  testing::CommandHarness harness;
  Json ok = testing::json_of(harness.call(
      "format_external", Json{{"tool", "shfmt"}, {"args", {"-"}}, {"text", "echo  hi\n"}, {"cwd", nullptr}}));
  // Compares the dumped text, not the parsed values, so the order of the members and the spelling
  // "notFound" are checked too.
  EXPECT_EQ(ok.dump(), R"({"ok":true,"output":"echo hi\n","error":"","notFound":false})");

  // The "cwd" key is left out here, which must work just like the null above.
  Json missing_cwd = testing::json_of(
      harness.call("format_external", Json{{"tool", "gofmt"}, {"args", Json::array()}, {"text", "package  main\n"}}));
  EXPECT_EQ(missing_cwd["output"], "package main\n");

  // A refused tool is still a normal answer with "ok" false; the command itself fails only for
  // arguments of the wrong shape, as in the two checks that follow.
  Json refused = testing::json_of(
      harness.call("format_external", Json{{"tool", "bash"}, {"args", {"-c", "id"}}, {"text", ""}}));
  EXPECT_EQ(refused.dump(),
            R"({"ok":false,"output":"","error":"bash is not one of the formatters Ombrix runs","notFound":false})");

  EXPECT_EQ(testing::error_of(harness.call("format_external", Json{{"tool", "gofmt"}, {"args", Json::array()}})),
            "invalid args `text` for command `format_external`: command format_external missing required key text");
  // A single string is not taken as a list of one argument.
  EXPECT_EQ(
      testing::error_of(harness.call("format_external", Json{{"tool", "gofmt"}, {"args", "-l"}, {"text", ""}})),
      "invalid args `args` for command `format_external`: invalid type: string \"-l\", expected a sequence");
}

}  // namespace
}  // namespace ombrix::format
