/*
 * Runs real programs to check how child processes are started, fed, read, limited and ended.
 * run_process does it all in one call, while ChildProcess::spawn followed by collect_output lets a
 * test look at or kill the child in between. Inputs of several mebibytes are used because they
 * exceed what a pipe holds, which brings out stalls that short texts would hide. Where collecting
 * is expected to block, or might, it runs in a second thread and is awaited with a time limit, so
 * that a hang shows up as a failed assertion.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include "support/scratch.h"

namespace ombrix::platform {
namespace {

using namespace std::chrono_literals;

// The fixed seed gives the same bytes on each run. They cover NULs, line feeds and invalid UTF-8,
// so any text handling on the way would show.
std::string random_bytes(std::size_t n) {
  std::mt19937_64 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

ProcessSpec sh(const std::string& script) { return ProcessSpec{"sh", {"-c", script}}; }

// The state letter of a process, or none once it is gone.
std::optional<char> process_state(pid_t pid) {
  std::string stat = ombrix::testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself contain spaces or a ")", so the search
  // runs from the end. In "12 (a b) S 1" the state is two places after the last parenthesis.
  auto paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return std::nullopt;
  return stat[paren + 2];
}

// Polls for up to 100 * 20 ms = 2 seconds, since a killed process takes a moment to end. A zombie
// counts as ended: a grandchild is reaped by whichever process inherits it, not by the test.
bool gone_or_zombie(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    auto state = process_state(pid);
    if (!state || *state == 'Z' || *state == 'X') return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(Process, CatEchoesTenMebibytesWhileItsOutputIsRead) {
  std::string input = random_bytes(10 * 1024 * 1024);
  auto result = run_process(ProcessSpec{"cat"}, input);
  ASSERT_TRUE(result) << result.message();
  EXPECT_TRUE(result->status.success());
  EXPECT_EQ(result->out.size(), input.size());
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of random bytes.
  EXPECT_TRUE(result->out == input);
  EXPECT_EQ(result->err, "");
}

TEST(Process, BothStreamsAreDrainedWhileTheInputIsStillBeingWritten) {
  // tee writes every input byte to both streams; reading only one of them would stall it.
  std::string input = random_bytes(4 * 1024 * 1024);
  auto result = run_process(sh("tee /dev/stderr"), input);
  ASSERT_TRUE(result) << result.message();
  EXPECT_TRUE(result->status.success()) << result->status.describe();
  EXPECT_TRUE(result->out == input);
  EXPECT_TRUE(result->err == input);
}

TEST(Process, AChildThatNeverReadsItsInputStillGivesItsStatusAndOutput) {
  // SIGPIPE keeps its default here: the feeder must not take the test program down.
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  // The input is far larger than a pipe's buffer, so the feeder is still writing when the shell
  // exits. Its write then fails with a broken pipe, which must neither replace the exit code nor
  // lose the output.
  auto result = run_process(sh("echo early; exit 7"), random_bytes(8 * 1024 * 1024));
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(result) << result.message();
  EXPECT_EQ(result->status.code, 7);
  EXPECT_EQ(result->out, "early\n");

  auto quiet = run_process(ProcessSpec{"true"}, random_bytes(8 * 1024 * 1024));
  ASSERT_TRUE(quiet) << quiet.message();
  EXPECT_TRUE(quiet->status.success());
}

TEST(Process, EmptyOrNoInputReadsAsAnEmptyStream) {
  // An empty string differs from no input: it is passed as an input that ends at once, so wc
  // counts zero bytes.
  auto empty = run_process(ProcessSpec{"wc", {"-c"}}, std::string());
  ASSERT_TRUE(empty) << empty.message();
  EXPECT_EQ(empty->out, "0\n");
  // Without input the child's standard input is /dev/null, so cat ends at once.
  auto none = run_process(ProcessSpec{"cat"});
  ASSERT_TRUE(none) << none.message();
  EXPECT_EQ(none->out, "");
  EXPECT_TRUE(none->status.success());
}

TEST(Process, FeederEndsQuietlyWhenTheReaderIsGone) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // With the only read end closed beforehand, the feeder's first write already fails.
  close(fds[0]);
  feed_child_stdin(UniqueFd(fds[1]), random_bytes(1024 * 1024));
  // The write end was closed by the feeder.
  EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
  sigset_t pending;
  // A feeder that blocks SIGPIPE while writing must also consume the one it caused. Left pending,
  // the signal would strike as soon as it is unblocked.
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(Process, ExitCodesAndSignalsAreReported) {
  struct Case {
    const char* script;
    std::optional<int> code;
    int signal;
    const char* described;
  } cases[] = {
      {"exit 0", 0, 0, "exit code 0"},
      {"exit 3", 3, 0, "exit code 3"},
      {"kill -TERM $$", std::nullopt, SIGTERM, "signal 15 (SIGTERM)"},
  };
  for (const auto& c : cases) {
    auto result = run_process(sh(c.script));
    ASSERT_TRUE(result) << result.message();
    // An exit code and a signal exclude each other: a child ended by SIGTERM has no code at all,
    // and one that exits has signal 0.
    EXPECT_EQ(result->status.code, c.code) << c.script;
    EXPECT_EQ(result->status.signal, c.signal) << c.script;
    EXPECT_EQ(result->status.describe(), c.described);
  }
}

TEST(Process, StartFailuresNameTheProgram) {
  auto missing = run_process(ProcessSpec{"ombrix-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "cannot start ombrix-no-such-program: No such file or directory");

  auto bad_path = run_process(ProcessSpec{"/nonexistent/tool"});
  ASSERT_FALSE(bad_path);
  EXPECT_EQ(bad_path.message(), "cannot start /nonexistent/tool: No such file or directory");

  ProcessSpec in_missing_folder{"true"};
  // The error is the same "No such file or directory" as for a missing program, so the message has
  // to add the folder to tell the two apart.
  in_missing_folder.cwd = "/nonexistent/folder";
  auto no_folder = run_process(in_missing_folder);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.message(),
            "cannot start true: working folder /nonexistent/folder: No such file or directory");
}

// The system reads each of these texts up to its first NUL: the child would run with other
// arguments than the ones given ("rm", "a\0-rf" would be "rm a"). Refused before anything runs.
TEST(Process, ATextHoldingANulIsRefusedBeforeAnythingStarts) {
  ombrix::testing::ScratchDir dir;
  const std::string marker = (dir / "ran").string();
  // The length is given because construction from a plain literal would stop at the NUL and leave
  // just "x".
  const std::string nul("x\0y", 3);
  // Each case breaks one part of a command that would otherwise create the marker file, so the
  // marker's absence shows that nothing ran.
  auto spec = [&] { return sh("touch " + marker); };
  struct Case {
    const char* what;
    ProcessSpec spec;
  } cases[] = {
      {"an argument", [&] { auto s = spec(); s.args.push_back(nul); return s; }()},
      {"the program's name", ProcessSpec{"tr" + nul}},
      {"the working folder", [&] { auto s = spec(); s.cwd = dir.path().string() + nul; return s; }()},
      {"an environment variable", [&] { auto s = spec(); s.env = {{"OMBRIX_X", nul}}; return s; }()},
  };
  for (const auto& c : cases) {
    auto r = run_process(c.spec);
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.message().ends_with(std::string(c.what) + " holds a NUL character")) << r.message();
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Process, EnvironmentChangesAndWorkingFolderApply) {
  ombrix::testing::ScratchDir dir;
  ombrix::testing::ScopedEnv env;
  env.set("OMBRIX_TEST_INHERITED", "kept");
  env.set("OMBRIX_TEST_DROPPED", "present");
  // The form ${NAME-unset} prints "unset" only for a variable that does not exist. One that was
  // merely emptied would print nothing, so removal and emptying stay distinct.
  ProcessSpec spec = sh("printf '%s|%s|%s|%s' \"$OMBRIX_TEST_INHERITED\" \"${OMBRIX_TEST_DROPPED-unset}\" "
                        "\"$OMBRIX_TEST_SET\" \"$(pwd)\"");
  spec.cwd = dir.path();
  // A missing value removes the variable and a text sets it. Variables not listed are inherited.
  spec.env = {{"OMBRIX_TEST_DROPPED", std::nullopt}, {"OMBRIX_TEST_SET", "a=b c"}};
  auto result = run_process(spec);
  ASSERT_TRUE(result) << result.message();
  EXPECT_EQ(result->out, "kept|unset|a=b c|" + dir.path().string());
}

TEST(Process, ChildRunsInItsOwnSessionWithSigpipeAtItsDefault) {
  // An ignored signal stays ignored across exec, so without a reset in spawn the child would
  // inherit this setting.
  ignore_sigpipe();
  auto child = ChildProcess::spawn(ProcessSpec{"cat", {"/proc/self/stat", "/proc/self/status"}});
  ASSERT_TRUE(child) << child.message();
  pid_t pid = (*child)->pid();
  auto result = collect_output(**child);
  ASSERT_TRUE(result) << result.message();
  std::string first_line = result->out.substr(0, result->out.find('\n'));
  // Skips past the name's closing parenthesis and the space after it, so that reading starts at
  // the state letter whatever the program is called.
  std::istringstream stat(first_line.substr(first_line.rfind(')') + 2));
  char state;
  long ppid, pgrp, session;
  stat >> state >> ppid >> pgrp >> session;
  // Being the leader of its own session and process group gives the child's descendants a session
  // id to be found by, apart from the test program's.
  EXPECT_EQ(session, pid);
  EXPECT_EQ(pgrp, pid);
  auto at = result->out.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos);
  // The mask is 16 hex digits after the 8 characters of "SigIgn:" and its tab. Signal n has bit n
  // - 1, so SIGPIPE, 13, is bit 12, or 0x1000.
  unsigned long long ignored = std::stoull(result->out.substr(at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST(Process, KillTreeEndsTheChildAndEverythingHoldingItsPipes) {
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      // The leader still runs; its background job holds stdout too.
      {"running leader", "sleep 300 & echo $!; sleep 300"},
      // The leader has ended; only the grandchild keeps the pipe open.
      {"ended leader", "sleep 300 & echo $!"},
      // A job-control shell moves its job into a process group of its own, still in the session.
      {"other process group", "exec bash -c 'set -m; sleep 300 & echo $!; wait'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = ChildProcess::spawn(sh(c.script));
    ASSERT_TRUE(child) << child.message();
    // Collecting blocks until all holders of the pipes are gone, so it runs in its own thread
    // while this one does the killing.
    auto collected = std::async(std::launch::async, [&] { return collect_output(**child); });
    // The timeout is the expected result: something still holds the pipe, even in the case whose
    // leader has already exited.
    EXPECT_EQ(collected.wait_for(500ms), std::future_status::timeout);
    (*child)->kill_tree();
    ASSERT_EQ(collected.wait_for(10s), std::future_status::ready);
    auto result = collected.get();
    ASSERT_TRUE(result) << result.message();
    // The script printed the background job's process id with echo $!, and stol stops at the line
    // feed after it.
    pid_t grandchild = static_cast<pid_t>(std::stol(result->out));
    EXPECT_TRUE(gone_or_zombie(grandchild));
  }
}

TEST(Process, KilledChildReportsSigkillAndLaterWaitsAgree) {
  auto child = ChildProcess::spawn(ProcessSpec{"sleep", {"300"}});
  ASSERT_TRUE(child) << child.message();
  EXPECT_FALSE((*child)->try_wait());
  (*child)->kill_tree();
  auto status = (*child)->wait();
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(status->signal, SIGKILL);
  // The process was reaped by wait(), so this answer has to come from the remembered status.
  EXPECT_EQ((*child)->try_wait()->signal, SIGKILL);
  (*child)->kill_tree();  // after the reap: nothing to do, nothing to fail
}

TEST(Process, PipesOfOneChildDoNotLeakIntoAnotherStartedMeanwhile) {
  ProcessSpec cat{"cat"};
  cat.stdin_stream = StdStream::Pipe;
  auto first = ChildProcess::spawn(cat);
  ASSERT_TRUE(first) << first.message();
  // Started while the first child's stdin pipe is open: it must not hold a copy of its write
  // end, or the first child would never see the end of its input.
  ProcessSpec sleeper{"sleep", {"300"}};
  sleeper.stdin_stream = StdStream::Pipe;
  auto second = ChildProcess::spawn(sleeper);
  ASSERT_TRUE(second) << second.message();

  // cat ends only when the last copy of its input's write end is closed. A copy held by the
  // sleeper would keep it waiting for up to 300 seconds.
  auto collected = std::async(std::launch::async, [&] { return collect_output(**first, std::string("hello")); });
  ASSERT_EQ(collected.wait_for(10s), std::future_status::ready);
  auto result = collected.get();
  ASSERT_TRUE(result) << result.message();
  EXPECT_EQ(result->out, "hello");
  // The sleeper still runs, so the first child's end of input did not come from the second one
  // exiting and closing its descriptors.
  EXPECT_FALSE((*second)->try_wait());
  (*second)->kill_tree();
}

TEST(Process, ConcurrentRunsEachSeeTheirOwnInputAndItsEnd) {
  std::vector<std::future<bool>> runs;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    runs.push_back(std::async(std::launch::async, [t] {
      for (int i = 0; i < 10; ++i) {
        // Length and letter both depend on the run: t = 3 and i = 4 give 103004 times "d". Output
        // that strayed between children would not match.
        std::string input = std::string(100000 + t * 1000 + i, static_cast<char>('a' + t));
        auto result = run_process(ProcessSpec{"cat"}, input);
        if (!result || result->out != input || !result->status.success()) return false;
      }
      return true;
    }));
  }
  for (auto& r : runs) {
    ASSERT_EQ(r.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(r.get());
  }
}

TEST(Process, DroppingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    auto child = ChildProcess::spawn(ProcessSpec{"sleep", {"300"}});
    ASSERT_TRUE(child) << child.message();
    pid = (*child)->pid();
  }
  // Stricter than gone_or_zombie: a zombie still has an entry in /proc, so its absence shows that
  // the destructor also waited for the child.
  EXPECT_FALSE(process_state(pid).has_value());
}

TEST(Process, LimitsKillTheTreeAndKeepWhatCameBefore) {
  struct Case {
    const char* name;
    const char* script;
    OutputLimits limits;
    StoppedBy stopped;
  } cases[] = {
      {"runs too long", "echo started; sleep 300", {.time_limit = 500ms}, StoppedBy::TimeLimit},
      // Its streams end at once; only the wait can notice that it runs on.
      {"runs on with closed streams", "exec >/dev/null 2>&1; sleep 300", {.time_limit = 500ms}, StoppedBy::TimeLimit},
      {"writes too much", "exec yes >&2", {.max_output = 1 << 20}, StoppedBy::OutputLimit},
      {"within both", "echo fine", {.time_limit = 10s, .max_output = 1 << 20}, StoppedBy::Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = ChildProcess::spawn(sh(c.script));
    ASSERT_TRUE(child) << child.message();
    pid_t pid = (*child)->pid();
    auto start = std::chrono::steady_clock::now();
    auto result = collect_output(**child, std::nullopt, c.limits);
    // The scripts sleep for 300 seconds, so finishing within 10 shows that the limit ended them
    // and not the script itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ASSERT_TRUE(result) << result.message();
    EXPECT_EQ(result->stopped, c.stopped);
    EXPECT_TRUE(gone_or_zombie(pid));
    if (c.stopped == StoppedBy::OutputLimit) {
      // This limit keeps the bytes that crossed it, so slightly more than 1 MiB is returned,
      // unlike max_out below, which cuts exactly.
      EXPECT_GT(result->err.size(), std::size_t{1} << 20);
    }
    if (c.stopped == StoppedBy::Nothing) {
      EXPECT_EQ(result->out, "fine\n");
    }
  }
  // A limit on standard output alone keeps exactly the bytes before it.
  auto capped = run_process(sh("exec yes"), std::nullopt, OutputLimits{.max_out = 100000});
  ASSERT_TRUE(capped) << capped.message();
  EXPECT_EQ(capped->stopped, StoppedBy::OutputLimit);
  EXPECT_TRUE(capped->out_over_limit);
  EXPECT_EQ(capped->out.size(), 100000u);
  // The input feeder of a killed child ends too.
  auto stuck = run_process(sh("sleep 300"), std::string(8 << 20, 'x'), OutputLimits{.time_limit = 300ms});
  ASSERT_TRUE(stuck) << stuck.message();
  // sleep does not read its input and 8 MiB do not fit in the pipe, so the feeder is stuck in a
  // write when the time is up. Killing the child closes the read end and lets it return.
  EXPECT_EQ(stuck->stopped, StoppedBy::TimeLimit);
}

TEST(Process, FindProgramSearchesOnlyAbsoluteFolders) {
  ombrix::testing::ScratchDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::filesystem::create_directories(dir / "a/tool-dir");
  auto plain = dir.write("a/plain", "data");
  auto tool = dir.write("b/tool", "#!/bin/sh\n");
  ::chmod(tool.c_str(), 0755);
  ::chmod(plain.c_str(), 0644);
  const std::string a = (dir / "a").string(), b = (dir / "b").string();

  // The first folder has no such file, so the search goes on to the next entry.
  EXPECT_EQ(find_program("tool", a + ":" + b), tool);
  // Empty entries, which a shell would take as the current folder, are skipped, and a trailing
  // slash on a folder does no harm.
  EXPECT_EQ(find_program("tool", "::" + b + "/"), std::filesystem::path(b + "/") / "tool");
  EXPECT_FALSE(find_program("plain", a));         // not executable
  EXPECT_FALSE(find_program("tool-dir", a));      // a folder
  // The file dir/b/tool exists and is executable, but a name with a slash in it is not looked up
  // in the search folders.
  EXPECT_FALSE(find_program("b/tool", dir.path().string()));
  EXPECT_FALSE(find_program("tool", ""));
  // Relative entries would mean the child's folder.
  std::filesystem::path here = std::filesystem::current_path();
  // From this folder each of the relative entries "b" and "./b" would lead to the tool, so finding
  // nothing proves they were ignored.
  std::filesystem::current_path(dir.path());
  auto relative = find_program("tool", "b:./b:.");
  // The old folder is restored before the check, so later tests are not left in a scratch folder
  // that gets removed.
  std::filesystem::current_path(here);
  EXPECT_FALSE(relative);
  EXPECT_TRUE(find_program("sh"));
}

}  // namespace
}  // namespace ombrix::platform
