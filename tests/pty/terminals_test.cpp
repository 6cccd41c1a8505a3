// Terminal sessions through the program's own commands, with real shells in real pseudo
// terminals.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <numeric>
#include <sstream>
#include <thread>

#include "pty/pty_support.h"
#include "support/command_harness.h"
#include "support/scratch.h"

namespace ombrix::testing {
namespace {

using namespace std::chrono_literals;

// Takes the shell list as it is, so a test can also pass what sh_terminal() cannot build, such as
// a blank program or an argument with a NUL in it.
Json shell_at(const std::string& cwd, Json shell, int cols = 80, int rows = 24) {
  return Json{{"cwd", cwd}, {"cols", cols}, {"rows", rows}, {"shell", std::move(shell)}};
}

TEST(Terminals, StartRefusesWhatItCannotRun) {
  CommandHarness h;
  auto file = h.dir.write("notes.txt", "x");
  // The strings with a NUL are built with their length. Without the 3, "\0/x" would end at its
  // first character, and the case would pass an ordinary folder.
  struct Case {
    const char* name;
    Json args;
    std::string error;
  } cases[] = {
      {"missing folder", shell_at((h.dir / "gone").string(), {"/bin/sh"}), (h.dir / "gone").string() + " is not a folder"},
      {"a file as folder", shell_at(file.string(), {"/bin/sh"}), file.string() + " is not a folder"},
      {"no shell", Json{{"cwd", h.dir.path().string()}, {"cols", 80}, {"rows", 24}},
       "No shell is set. Choose one in Settings > Terminal."},
      {"blank program", shell_at(h.dir.path().string(), {"  ", "-i"}),
       "No shell is set. Choose one in Settings > Terminal."},
      {"blank command and no shell",
       Json{{"cwd", h.dir.path().string()}, {"cols", 80}, {"rows", 24}, {"command", "   "}},
       "No shell is set. Choose one in Settings > Terminal."},
      {"missing program", shell_at(h.dir.path().string(), {"/nonexistent/shell"}),
       "could not start the shell: No such file or directory"},
      {"not a program", shell_at(h.dir.path().string(), {file.string()}),
       "could not start the shell: Permission denied"},
      // A relative folder would count from wherever the program was started.
      {"relative folder", shell_at("tmp", {"/bin/sh"}), "tmp is not an absolute path"},
      {"dot folder", shell_at(".", {"/bin/sh"}), ". is not an absolute path"},
      // The system would cut each of these at the NUL and run something else.
      {"NUL in the folder", shell_at(h.dir.path().string() + std::string("\0/x", 3), {"/bin/sh"}),
       "invalid args `cwd` for command `pty_start`: a path may not contain a NUL character"},
      {"NUL in the command",
       Json{{"cwd", h.dir.path().string()}, {"cols", 80}, {"rows", 24}, {"command", std::string("true\0; exit 7", 13)}},
       "invalid args `command` for command `pty_start`: a text handed to the system may not contain a NUL character"},
      {"NUL in a shell argument", shell_at(h.dir.path().string(), {"/bin/sh", std::string("-c\0x", 4)}),
       "invalid args `shell` for command `pty_start`: a text handed to the system may not contain a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(h.call("pty_start", c.args)), c.error);
  }
  // Nothing was started, so no id was drawn.
  EXPECT_EQ(h.state.next_pty_id.load(), 0u);
  // The relative folder and the absent shell would be refused too, but the missing key is reported
  // first: arguments are read before their meaning is judged.
  EXPECT_EQ(error_of(h.call("pty_start", Json{{"cwd", "."}, {"cols", 80}})),
            "invalid args `rows` for command `pty_start`: command pty_start missing required key rows");
}

TEST(Terminals, TheShellRunsInTheFolderWithTheTerminalsEnvironment) {
  CommandHarness h;
  // ${CHERE_INVOKING-unset} prints "unset" when the variable does not exist. The three tests are
  // chained with &&, so if input, output or errors were not a terminal, " all-tty" would be
  // missing and the exit code would not be 0.
  auto id = start_pty(h, sh_terminal(h.dir.path().string(),
                                     "printf '[%s|%s|%s|%s]' \"$(pwd)\" \"$TERM\" \"$COLORTERM\" \"${CHERE_INVOKING-unset}\"; "
                                     "test -t 0 && test -t 1 && test -t 2 && echo ' all-tty'"));
  ASSERT_TRUE(id);
  // Ids start at 1 in a new harness.
  EXPECT_EQ(*id, 1u);
  ASSERT_EQ(wait_pty_exit(h, *id), 0u);
  EXPECT_NE(pty_output(h, *id).find("[" + h.dir.path().string() + "|xterm-256color|truecolor|unset] all-tty"),
            std::string::npos)
      << pty_output(h, *id);
}

TEST(Terminals, ACommandLineRunsUntrimmedThroughTheSystemShell) {
  CommandHarness h;
  // The shell list names a program that does not exist, and the start succeeds because the command
  // wins. "$0" is /bin/sh and "$1" is empty, and the pipe through tr works only if a shell reads
  // the line, so "/BIN/SH:" shows all of this at once.
  auto id = start_pty(h, Json{{"cwd", h.dir.path().string()},
                              {"cols", 80},
                              {"rows", 24},
                              {"command", "  echo \"$0:$1\" | tr a-z A-Z"},
                              {"shell", Json::array({"/nonexistent"})}});
  ASSERT_TRUE(id);
  ASSERT_EQ(wait_pty_exit(h, *id), 0u);
  EXPECT_NE(pty_output(h, *id).find("/BIN/SH:"), std::string::npos) << pty_output(h, *id);
}

TEST(Terminals, BashGetsChereInvokingByItsFileStem) {
  CommandHarness h;
  // A bash under another name in any case counts; a program merely named like it does not.
  std::filesystem::create_symlink("/bin/bash", h.dir / "BASH.EXE");
  std::filesystem::create_symlink("/bin/bash", h.dir / "git-bash");
  // Without a colon before the minus, an empty value would print "<>", so a variable that is set
  // but empty is told apart from one that is missing.
  const std::string probe = "printf '<%s>' \"${CHERE_INVOKING-unset}\"";
  struct Case {
    std::string program;
    const char* expected;
  } cases[] = {{(h.dir / "BASH.EXE").string(), "<1>"}, {(h.dir / "git-bash").string(), "<unset>"}, {"/bin/sh", "<unset>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto id = start_pty(h, shell_at(h.dir.path().string(), {c.program, "-c", probe}));
    ASSERT_TRUE(id);
    ASSERT_EQ(wait_pty_exit(h, *id), 0u);
    EXPECT_NE(pty_output(h, *id).find(c.expected), std::string::npos) << pty_output(h, *id);
  }
}

TEST(Terminals, SizesAreClampedAtStartAndOnResize) {
  CommandHarness h;
  const std::string cwd = h.dir.path().string();
  struct Case {
    int cols, rows;
    const char* size;  // as stty prints it: rows, then columns
  } starts[] = {{5, 0, "2 10"}, {9999, 5000, "1000 2000"}, {120, 40, "40 120"}};
  for (const auto& c : starts) {
    // stty reads the size from its standard input, which is still the terminal inside $(...). The
    // size has to be in place before the child asks, as the script does so right away.
    auto id = start_pty(h, shell_at(cwd, {"/bin/sh", "-c", "echo \"<$(stty size)>\""}, c.cols, c.rows));
    ASSERT_TRUE(id);
    ASSERT_EQ(wait_pty_exit(h, *id), 0u);
    EXPECT_NE(pty_output(h, *id).find(std::string("<") + c.size + ">"), std::string::npos) << pty_output(h, *id);
  }

  // The shell reads a line per resize and prints the size it then has.
  auto id = start_pty(h, shell_at(cwd, {"/bin/sh", "-c", "while read x; do echo \"<$(stty size)>\"; done"}));
  ASSERT_TRUE(id);
  // The terminal began at 80 by 24, and the three expected sizes differ, so neither the first size
  // nor the output of an earlier round can satisfy a wait. The resize is answered before the line
  // is sent, so the shell already finds the new size when it wakes. The "\r" ends the line as the
  // Enter key would.
  for (const auto& c : starts) {
    ASSERT_EQ(json_of(h.call("pty_resize", Json{{"id", *id}, {"cols", c.cols}, {"rows", c.rows}})), Json(nullptr));
    ASSERT_EQ(json_of(h.call("pty_write", Json{{"id", *id}, {"data", "\r"}})), Json(nullptr));
    EXPECT_TRUE(wait_pty_output(h, *id, std::string("<") + c.size + ">")) << pty_output(h, *id);
  }
  // Resizing an unknown id is an error, unlike killing or acknowledging one, which succeeds and
  // does nothing.
  EXPECT_EQ(error_of(h.call("pty_resize", Json{{"id", 999}, {"cols", 80}, {"rows", 24}})), "the terminal has ended");
  h.call("pty_kill", Json{{"id", *id}});
}

TEST(Terminals, KeystrokesReachAnInteractiveShellAndItsEcho) {
  CommandHarness h;
  // Without its startup files, bash behaves the same whatever the account's own settings print or
  // change.
  auto id = start_pty(h, shell_at(h.dir.path().string(), {"/bin/bash", "--norc", "--noprofile", "-i"}));
  ASSERT_TRUE(id);
  // Typed in pieces, as a page sends keystrokes; multi-byte text goes in as UTF-8.
  for (std::string piece : {"ec", "ho \"", "grüße ", "€\" | w", "c -c\r"})
    ASSERT_EQ(json_of(h.call("pty_write", Json{{"id", *id}, {"data", piece}})), Json(nullptr));
  // "grüße €\n" is 12 bytes: what the shell was given, byte for byte.
  EXPECT_TRUE(wait_pty_output(h, *id, "12\r\n")) << pty_output(h, *id);
  // The typed line comes back as echo, in one piece although it was sent in five. The result of
  // the command has already arrived here, so there is no need to wait for the echo.
  EXPECT_NE(pty_output(h, *id).find("echo \"grüße €\" | wc -c"), std::string::npos);
  ASSERT_EQ(json_of(h.call("pty_write", Json{{"id", *id}, {"data", "exit 0\r"}})), Json(nullptr));
  EXPECT_EQ(wait_pty_exit(h, *id), 0u);
}

TEST(Terminals, LargeInputArrivesWholeAndInOrderWhileTheChildIsSlowToRead) {
  CommandHarness h;
  // Far more than the few kilobytes that a Linux terminal holds for a child that is not reading.
  constexpr std::size_t kBytes = 2 * 1024 * 1024;
  auto out = h.dir / "typed.bin";
  // Raw mode: every byte reaches the child as written. The child waits before reading, so
  // the terminal's input buffer fills and the rest queues behind it.
  auto id = start_pty(h, sh_terminal(h.dir.path().string(), "stty raw -echo; echo ready; sleep 0.5; head -c " +
                                                                 std::to_string(kBytes) + " > " + out.string() +
                                                                 "; echo done"));
  ASSERT_TRUE(id);
  // Typing must wait for this word. Before stty has switched to raw mode, the terminal would echo
  // the input and hold it back until a line end, and the pieces below contain none.
  ASSERT_TRUE(wait_pty_output(h, *id, "ready"));
  std::string sent;
  for (std::size_t i = 0; sent.size() < kBytes; ++i) {
    // Piece 0 is 1000 times "a", piece 1 is 1001 times "b" and so on, so a lost or swapped piece
    // changes the text. The last one is cut to reach kBytes exactly, since head waits for that
    // many bytes before it ends.
    std::string piece(std::min<std::size_t>(1000 + i % 50000, kBytes - sent.size()), static_cast<char>('a' + i % 26));
    sent += piece;
    ASSERT_EQ(json_of(h.call("pty_write", Json{{"id", *id}, {"data", piece}})), Json(nullptr));
  }
  ASSERT_EQ(wait_pty_exit(h, *id, 60s), 0u);
  // EXPECT_EQ would print both texts of 2 MiB when they differ.
  EXPECT_TRUE(read_file(out) == sent);
}

TEST(Terminals, ExitCodesAreReportedOnceTheChildEndsByItself) {
  CommandHarness h;
  // SIGKILL is 9 and SIGTERM is 15, so the last two cases expect 137 and 143.
  struct Case {
    const char* script;
    std::uint32_t code;
  } cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255},
      // A child killed by a signal reports 128 + the signal, as shells do.
      {"kill -KILL $$", 128 + SIGKILL}, {"kill -TERM $$", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto id = start_pty(h, sh_terminal(h.dir.path().string(), c.script));
    ASSERT_TRUE(id);
    // The write below follows at once, so the terminal must have left the table before its exit is
    // told.
    EXPECT_EQ(wait_pty_exit(h, *id), c.code);
    // The exit watcher takes the terminal out of the table.
    EXPECT_EQ(error_of(h.call("pty_write", Json{{"id", *id}, {"data", "x"}})), "the terminal has ended");
  }
  // Counts over all ids: one exit for each case, so none was told twice.
  EXPECT_EQ(h.recorded.named("pty:exit").size(), std::size(cases));
}

TEST(Terminals, TheEndComesAfterTheLastOutputAndAfterTheSettlingTime) {
  CommandHarness h;
  auto id = start_pty(h, sh_terminal(h.dir.path().string(), "echo last-words"));
  ASSERT_TRUE(id);
  ASSERT_EQ(wait_pty_exit(h, *id), 0u);
  auto events = h.recorded.events();
  std::optional<std::chrono::steady_clock::time_point> said, ended;
  std::size_t data_after_exit = 0;
  for (const auto& e : events) {
    // When the words come in more than one event the last one counts, which gives the shortest
    // distance to the end.
    if (e.name == "pty:data" && e.payload["data"].get<std::string>().find("last-words") != std::string::npos) said = e.at;
    if (e.name == "pty:exit") ended = e.at;
    // A single terminal runs in this harness, so the id need not be compared.
    if (e.name == "pty:data" && ended) ++data_after_exit;
  }
  ASSERT_TRUE(said && ended);
  EXPECT_EQ(data_after_exit, 0u);
  // The child ended right after its output: the end is told no sooner than the settling time.
  EXPECT_GE(*ended - *said, 100ms);
}

TEST(Terminals, OutputSplitInsideACharacterArrivesWhole) {
  CommandHarness h;
  // "€" is E2 82 AC: the first two bytes come in one read, the last in a later one. An
  // ill-formed byte before it becomes U+FFFD and holds nothing back.
  auto id = start_pty(h, sh_terminal(h.dir.path().string(),
                                     "printf 'a\\377b\\342\\202'; sleep 0.5; printf '\\254c'; sleep 0.3; printf 'end'"));
  // The octal escapes are left for the shell's printf: \377 is FF, \342\202 is E2 82 and \254 is
  // AC. The pauses keep the parts in separate reads.
  ASSERT_TRUE(id);
  ASSERT_EQ(wait_pty_exit(h, *id), 0u);
  std::vector<std::string> pieces;
  for (const auto& e : h.recorded.named("pty:data")) pieces.push_back(e.payload["data"].get<std::string>());
  // Needed before pieces[1] is touched. Whether "end" comes as a piece of its own is left open;
  // the joined text below covers it.
  ASSERT_GE(pieces.size(), 2u);
  // The literals are split because a hex escape runs on over any hex digit: "\xBDb" would be read
  // as one escape.
  EXPECT_EQ(pieces[0], "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(pieces[1], "\xE2\x82\xAC" "c");
  EXPECT_EQ(pty_output(h, *id), "a\xEF\xBF\xBD" "b\xE2\x82\xAC" "cend");
}

TEST(Terminals, KillEndsTheWholeTreeAndReapsTheChild) {
  CommandHarness h;
  // The shell's background job, a child that started a session of its own, and one in a
  // job-control group of its own: none may outlive the kill.
  auto id = start_pty(h, sh_terminal(h.dir.path().string(),
                                     "sleep 1000 & a=$!; setsid sleep 1001 & b=$!; "
                                     "bash -c 'set -m; sleep 1002 & echo \"c=$!\"; wait' & "
                                     "sleep 0.2; echo \"pids $$ $a $b\"; wait"));
  ASSERT_TRUE(id);
  ASSERT_TRUE(wait_pty_output(h, *id, "pids ")) << pty_output(h, *id);
  // This line is printed by another process than the "pids" line, so the two can come in either
  // order and each needs its own wait.
  ASSERT_TRUE(wait_pty_output(h, *id, "c=")) << pty_output(h, *id);
  std::string out = pty_output(h, *id);
  std::vector<long> pids;
  {
    std::istringstream words(out.substr(out.find("pids ") + 5));
    long p;
    for (int i = 0; i < 3 && words >> p; ++i) pids.push_back(p);
    // stol stops at the line end behind the number.
    pids.push_back(std::stol(out.substr(out.find("c=") + 2)));
  }
  ASSERT_EQ(pids.size(), 4u);
  // All four must be alive now; a process that never ran would pass the check after the kill as
  // well.
  for (long p : pids) ASSERT_TRUE(process_state(p)) << p;

  // A signal to the shell's own process group would miss two of the four: sleep 1001 has its own
  // session and sleep 1002 its own group.
  EXPECT_EQ(json_of(h.call("pty_kill", Json{{"id", *id}})), Json(nullptr));
  EXPECT_EQ(error_of(h.call("pty_write", Json{{"id", *id}, {"data", "x"}})), "the terminal has ended");
  // Gone for good: the shell itself was reaped, not left a zombie.
  for (long p : pids) EXPECT_TRUE(wait_process_gone(p)) << p << " " << process_state(p).value_or('-');
  // Longer than the settling time of 100 ms that an ordinary end waits for, so an exit event would
  // have come by now. A killed terminal sends none.
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(h.recorded.named("pty:exit").empty());
  // Killing twice, or killing an id that was never given out, is answered like a first kill, so
  // callers need not know whether the terminal still runs.
  EXPECT_EQ(json_of(h.call("pty_kill", Json{{"id", *id}})), Json(nullptr));
  EXPECT_EQ(json_of(h.call("pty_kill", Json{{"id", 4242}})), Json(nullptr));
}

TEST(Terminals, KillAllEndsEveryTerminalAndWaitsForThem) {
  CommandHarness h;
  // With no terminals at all the command still succeeds.
  EXPECT_EQ(json_of(h.call("pty_kill_all")), Json(nullptr));
  std::vector<long> shells;
  for (int i = 0; i < 3; ++i) {
    // The shell waits for its background sleep, so it is still running when the kill comes.
    auto id = start_pty(h, sh_terminal(h.dir.path().string(), "echo \"pid=$$\"; sleep 1000 & wait"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(wait_pty_output(h, *id, "pid="));
    std::string out = pty_output(h, *id);
    shells.push_back(std::stol(out.substr(out.find("pid=") + 4)));
  }
  EXPECT_EQ(json_of(h.call("pty_kill_all")), Json(nullptr));
  // Reaped by the time the command answered.
  for (long p : shells) EXPECT_FALSE(process_state(p)) << p;
  // The table is looked at without waiting, so the entries must be gone when the command answers,
  // not some time later.
  EXPECT_TRUE(h.state.pty_sessions->with([](auto& t) { return t.empty(); }));
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(h.recorded.named("pty:exit").empty());
}

TEST(Terminals, ChildrenInheritNoDescriptorsAndGetSigpipeBack) {
  CommandHarness h;
  const std::string cwd = h.dir.path().string();
  // A first terminal whose master the second must not hold.
  auto first = start_pty(h, sh_terminal(cwd, "sleep 1000"));
  ASSERT_TRUE(first);
  // $$ is the shell's own number, so the descriptors of ls and tr do not appear. tr puts the names
  // on one line and the terminal turns the newline after them into "\r\n", which gives "0 1 2
  // \r\n".
  auto second = start_pty(h, sh_terminal(cwd, "ls /proc/$$/fd | tr '\\n' ' '; echo; grep SigIgn /proc/$$/status; "
                                              "yes | head -c 3 >/dev/null; echo \"pipe=$?\""));
  ASSERT_TRUE(second);
  ASSERT_EQ(wait_pty_exit(h, *second), 0u);
  std::string out = pty_output(h, *second);
  EXPECT_NE(out.find("0 1 2 \r\n"), std::string::npos) << out;
  auto at = out.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << out;
  // The mask follows the eight characters of "SigIgn:\t" as 16 hex digits. Signal n is bit n - 1,
  // so SIGPIPE, number 13, is 0x1000. An ignored signal stays ignored across exec, so it has to be
  // reset before the shell starts.
  unsigned long long ignored = std::stoull(out.substr(at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
  // "yes" would write for ever; it ends because head closes the pipe after 3 bytes. The status
  // shown is that of head, the last in the line.
  EXPECT_NE(out.find("pipe=0"), std::string::npos) << out;
  h.call("pty_kill", Json{{"id", *first}});
}

TEST(Terminals, AFastWriterIsHeldByThePageAndLosesNothing) {
  CommandHarness h;
  constexpr std::size_t kBytes = 8 * 1024 * 1024;
  auto id = start_pty(h, sh_terminal(h.dir.path().string(),
                                     "head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x; echo \"<$$>\""));
  ASSERT_TRUE(id);
  // Without a word from the page the reader stops at the window, and the writer waits.
  std::this_thread::sleep_for(800ms);
  const std::size_t held = pty_data_events(h, *id);
  // At most 32 events may be on their way without an acknowledgement.
  EXPECT_LE(held, 32u);
  EXPECT_GE(held, 1u);
  EXPECT_LT(pty_output(h, *id).size(), 1024u * 1024u);
  std::this_thread::sleep_for(300ms);
  // An unchanged count after another pause shows that the reader has stopped and is not merely
  // slow.
  EXPECT_EQ(pty_data_events(h, *id), held);

  // As the page shows events, the rest follows, byte for byte.
  std::size_t acked = 0;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  // The script prints ">" at its very end, after all the x characters; the deadline keeps a
  // stalled terminal from hanging the test.
  while (pty_output(h, *id).find(">") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::size_t now = pty_data_events(h, *id);
    if (now > acked) {
      // The count is of events, not bytes, and covers those not yet acknowledged: with 32 seen and
      // 0 acknowledged it sends 32, and at 40 seen it sends 8.
      h.call("pty_ack", Json{{"id", *id}, {"count", now - acked}});
      acked = now;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  ASSERT_EQ(wait_pty_exit(h, *id), 0u);
  std::string out = pty_output(h, *id);
  // The first other character must stand at 8388608 exactly: lower means lost output, higher means
  // repeated output.
  EXPECT_EQ(out.find_first_not_of('x'), kBytes);
  EXPECT_EQ(out.substr(kBytes, 1), "<");
  EXPECT_EQ(json_of(h.call("pty_ack", Json{{"id", 777}, {"count", 5}})), Json(nullptr));
}

TEST(Terminals, IdsCountFromOneAndConcurrentStartsNeverShareOne) {
  CommandHarness h;
  std::vector<std::thread> starters;
  std::mutex m;
  std::vector<std::uint32_t> ids;
  for (int t = 0; t < 4; ++t)
    starters.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        Json id = json_of(h.call("pty_start", sh_terminal(h.dir.path().string(), "exit 0")));
        // The lock covers the list alone and is taken after the call, so the starts themselves can
        // overlap.
        std::lock_guard<std::mutex> g(m);
        ids.push_back(id.get<std::uint32_t>());
      }
    });
  for (auto& s : starters) s.join();
  std::sort(ids.begin(), ids.end());
  // Four threads with three starts each must give 1 to 12 once sorted, without a gap or a repeat.
  std::vector<std::uint32_t> expected(12);
  std::iota(expected.begin(), expected.end(), 1u);
  EXPECT_EQ(ids, expected);
}

TEST(Terminals, ReleasingTheStateEndsRunningTerminals) {
  long pid = 0;
  {
    CommandHarness h;
    // exec puts sleep in the shell's place under the same process number, so the printed pid is
    // that of the process that keeps running.
    auto id = start_pty(h, sh_terminal(h.dir.path().string(), "echo \"pid=$$\"; exec sleep 1000"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(wait_pty_output(h, *id, "pid="));
    std::string out = pty_output(h, *id);
    pid = std::stol(out.substr(out.find("pid=") + 4));
  }
  // Checked without waiting: by the time the harness is destroyed, the child must be both ended
  // and reaped, since a zombie would still have a state.
  EXPECT_FALSE(process_state(pid));
}

}  // namespace
}  // namespace ombrix::testing
