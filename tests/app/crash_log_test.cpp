/*
 * Covers the crash log from the text of one entry to its hand-over at the next start. Entries are
 * formatted directly, written through the panic hook, or left behind by child processes that die
 * of a signal or an uncaught exception; entries_of then reads the file back. The panic hook is
 * shared by the whole process, so the test that replaces it holds a HookGuard. Fatal cases run in
 * a forked child, since the process has to die for them to be observed.
 */
#include "app/crash_log.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/setup.h"
#include "support/scratch.h"

namespace ombrix::app {
namespace {

namespace fs = std::filesystem;
using ombrix::testing::read_file;
using ombrix::testing::ScratchDir;
using ombrix::testing::write_file;

// Ends in the space before the number, so the text that follows a match starts with the seconds.
const std::string kEntryStart = "--- Ombrix 1.0.1 panic at unix time ";

struct Entry {
  long long seconds = -1;
  std::string panic_text;  // the second part: "panicked at ..." up to the stack trace
  std::string rest;        // everything after the first line
};

// Splits a log into its entries (the stack trace is free text, so the split is on the
// entries' first lines).
std::vector<Entry> entries_of(const std::string& log) {
  // Each entry runs from the end of its own start text to the next start text, or to the end of
  // the log for the last one. A log without any start text gives an empty list.
  std::vector<Entry> entries;
  std::size_t at = log.find(kEntryStart);
  while (at != std::string::npos) {
    // The search starts behind the current match; from `at` itself it would find the same entry
    // again and the loop would not end.
    std::size_t next = log.find(kEntryStart, at + kEntryStart.size());
    std::string text = log.substr(at + kEntryStart.size(), next == std::string::npos ? std::string::npos : next - at - kEntryStart.size());
    Entry e;
    auto eol = text.find('\n');
    // For "1700000000\npanicked at f.cpp:1:1" this gives 1700000000, and rest begins at
    // "panicked".
    e.seconds = std::stoll(text.substr(0, eol));
    e.rest = text.substr(eol + 1);
    entries.push_back(e);
    at = next;
  }
  return entries;
}

// Puts the panic hook back as it was when the test began.
class HookGuard {
 public:
  HookGuard() {
    // The previous hook is what the setter returns, so reading it means taking it out for a moment
    // and putting it straight back.
    original_ = rpc::set_panic_hook(nullptr);
    rpc::set_panic_hook(original_);
  }
  ~HookGuard() { rpc::set_panic_hook(original_); }

 private:
  rpc::PanicHook original_;
};

TEST(CrashLog, EntryFollowsTheTemplate) {
  EXPECT_EQ(format_crash_entry(1700000000, rpc::PanicInfo{"index out of range\nsecond line", "src/x.cpp", 12, 5}, "f1\nf2"),
            "--- Ombrix 1.0.1 panic at unix time 1700000000\npanicked at src/x.cpp:12:5:\nindex out of range\nsecond "
            "line\nf1\nf2\n");
  // A panic without a text gives only the location.
  EXPECT_EQ(format_crash_entry(0, rpc::PanicInfo{"", "src/y.cpp", 1, 2}, "f"),
            "--- Ombrix 1.0.1 panic at unix time 0\npanicked at src/y.cpp:1:2\nf\n");
  // A time before the epoch becomes 0 instead of a negative number, and parts of a second are
  // dropped: 2999 ms gives 2.
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point{} - std::chrono::hours(1)), 0);
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point{} + std::chrono::milliseconds(2999)), 2);
}

TEST(CrashLog, LongMessagesAreCutAtACharacterBoundary) {
  // The prefix is 3001 bytes long, an odd number, so the two-byte characters after it begin at odd
  // offsets and a cut at an even offset would fall inside one. The loop below stops at 3001 + 2 *
  // 3500 = 10001 bytes.
  std::string message = "x" + std::string(3000, 'a');
  while (message.size() < 10000) message += "\xC3\xA9";  // two-byte characters across the cut
  std::string entry = format_crash_entry(0, rpc::PanicInfo{message, "f.cpp", 1, 1}, "");
  // The first ":\n" ends the location line, so the message starts two bytes after it.
  std::string body = entry.substr(entry.find(":\n") + 2);
  body = body.substr(0, body.rfind(" [truncated]"));
  EXPECT_LE(body.size(), kCrashMessageCap);
  // Backing out of a split two-byte character costs one byte at most, so a shorter body would mean
  // that too much was cut.
  EXPECT_GE(body.size(), kCrashMessageCap - 1);
  EXPECT_EQ(message.compare(0, body.size(), body), 0);
  EXPECT_NE(entry.find(" [truncated]\n"), std::string::npos);
  // The character's second byte 0xA9 masks to 0x80, while a stranded first byte 0xC3 would give
  // 0xC0.
  EXPECT_EQ((static_cast<unsigned char>(body.back()) & 0xC0), 0x80u);  // ends on a whole character
}

TEST(CrashLog, HookAppendsOneEntryPerPanicInOrderAndChainsThePreviousHook) {
  HookGuard guard;
  ScratchDir dir;
  auto logs = dir.path() / "local" / "logs";
  std::vector<std::string> seen_by_previous;
  // Must be set before the install, which chains the hook it finds. The lambda refers to a local
  // vector, so the guard has to take it out again when the test ends.
  rpc::set_panic_hook([&](const rpc::PanicInfo& p) { seen_by_previous.push_back(p.message); });
  install_crash_log_hook(logs);

  auto before = unix_seconds(std::chrono::system_clock::now());
  for (const char* message : {"first", "", "third\nspans lines"}) {
    try {
      // The hook has written its entry by the time the exception arrives, so catching it lets the
      // loop go on to the next message.
      rpc::panic(message);
    } catch (const rpc::PanicError&) {
    }
  }
  auto after = unix_seconds(std::chrono::system_clock::now());

  EXPECT_EQ(seen_by_previous, (std::vector<std::string>{"first", "", "third\nspans lines"}));
  auto entries = entries_of(read_file(logs / "crash.log"));
  ASSERT_EQ(entries.size(), 3u);
  // The location is that of the caller of panic, hence this file; line and column are left out of
  // the comparison.
  const std::string at = std::string("panicked at ") + __FILE__ + ":";
  // The second tail has no colon because an empty message ends the entry's location line right
  // after the column.
  const char* tails[] = {":\nfirst\n", "\n", ":\nthird\nspans lines\n"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(entries[i].seconds, before);
    EXPECT_LE(entries[i].seconds, after);
    EXPECT_EQ(entries[i].rest.compare(0, at.size(), at), 0) << entries[i].rest;
    EXPECT_NE(entries[i].rest.find(tails[i]), std::string::npos);
    EXPECT_NE(entries[i].rest.find("ombrix::rpc::panic("), std::string::npos) << "stack trace:\n" << entries[i].rest;
  }
  struct stat st {};
  ASSERT_EQ(stat((logs / "crash.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CrashLog, NothingIsAppendedPastTheSizeCap) {
  ScratchDir dir;
  auto log = dir.path() / "crash.log";
  // The log starts 100 bytes short of the cap and the entry needs more than that. It is left out
  // whole, not cut to fit, so the size stays the same.
  write_file(log, std::string(kCrashLogCap - 100, 'o'));
  write_crash_log(dir.path(), rpc::PanicInfo{"too late", "f.cpp", 1, 1});
  EXPECT_EQ(fs::file_size(log), kCrashLogCap - 100);

  fs::resize_file(log, 100);
  write_crash_log(dir.path(), rpc::PanicInfo{"room enough", "f.cpp", 1, 1});
  EXPECT_GT(fs::file_size(log), 100u);
  EXPECT_NE(read_file(log).find("room enough"), std::string::npos);
}

TEST(CrashLog, TakeCrashReportHandsTheLogOverOnce) {
  ScratchDir dir;
  platform::Folders folders{dir.path() / "roaming", dir.path() / "local"};
  auto logs = folders.logs();

  // No log: null, and nothing is created.
  EXPECT_EQ(take_crash_report(folders), std::nullopt);
  EXPECT_FALSE(fs::exists(logs));

  write_crash_log(logs, rpc::PanicInfo{"new", "f.cpp", 1, 1});
  // The hand-over has to replace a file of that name left from an earlier start.
  write_file(logs / "crash-last.log", "an older hand-over");
  auto taken = take_crash_report(folders);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, (logs / "crash-last.log").string());
  EXPECT_FALSE(fs::exists(logs / "crash.log"));
  EXPECT_NE(read_file(logs / "crash-last.log").find("panicked at f.cpp:1:1:\nnew\n"), std::string::npos);

  EXPECT_EQ(take_crash_report(folders), std::nullopt);  // nothing new since

  // A rename that fails keeps the log for the next start.
  write_crash_log(logs, rpc::PanicInfo{"kept", "f.cpp", 1, 1});
  fs::remove(logs / "crash-last.log");
  // A directory in the target's place makes renaming a file onto it fail, whatever the user's
  // permissions are.
  fs::create_directories(logs / "crash-last.log" / "occupied");
  EXPECT_EQ(take_crash_report(folders), std::nullopt);
  EXPECT_TRUE(fs::exists(logs / "crash.log"));

  // Folders without any paths set give no report either.
  EXPECT_EQ(take_crash_report(platform::Folders{}), std::nullopt);
}

// Runs `crash` in a child process that has run the setup hook, and answers its wait status.
int crash_in_child(const platform::Folders& folders, const std::function<void()>& crash) {
  pid_t pid = fork();
  if (pid == 0) {
    // The child is meant to die of a signal, and a limit of zero keeps it from leaving a core
    // file.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setup_app(folders);
    crash();
    // Reached when the crash did not kill the child. _exit skips the exit handlers inherited from
    // the test program, and the parent then sees a normal exit, which fails its WIFSIGNALED check.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(CrashLog, FatalEventsLeaveOneEntryAndTheProcessStillDiesOfThem) {
  struct Case {
    const char* name;
    std::function<void()> crash;
    int signal;
    std::string panic_text;  // the start of the entry's second part
  };
  // The numbers in the texts are Linux's. A raised signal is logged without an address, while the
  // real memory fault adds one; its value varies, so the expected text stops at "0x".
  std::vector<Case> cases = {
      {"raised SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV, "panicked at <signal>:0:0:\nfatal signal 11 (SIGSEGV)\n"},
      {"raised SIGBUS", [] { raise(SIGBUS); }, SIGBUS, "panicked at <signal>:0:0:\nfatal signal 7 (SIGBUS)\n"},
      {"raised SIGFPE", [] { raise(SIGFPE); }, SIGFPE, "panicked at <signal>:0:0:\nfatal signal 8 (SIGFPE)\n"},
      {"raised SIGILL", [] { raise(SIGILL); }, SIGILL, "panicked at <signal>:0:0:\nfatal signal 4 (SIGILL)\n"},
      {"abort", [] { std::abort(); }, SIGABRT, "panicked at <signal>:0:0:\nfatal signal 6 (SIGABRT)\n"},
      {"memory fault",
       [] {
         // A page mapped with PROT_NONE is certain to fault on the write, and volatile keeps the
         // compiler from dropping that write.
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
       },
       SIGSEGV, "panicked at <signal>:0:0:\nfatal signal 11 (SIGSEGV) at address 0x"},
      {"uncaught exception", [] { std::thread([] { throw std::runtime_error("boom"); }).join(); }, SIGABRT,
       "panicked at <terminate>:0:0:\nuncaught exception: boom\n"},
      // The panic hook already wrote this one; terminate adds nothing.
      {"panic outside any command", [] { std::thread([] { rpc::panic("lost"); }).join(); }, SIGABRT,
       std::string("panicked at ") + __FILE__ + ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    platform::Folders folders{dir.path() / "roaming", dir.path() / "local"};
    int status = crash_in_child(folders, c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    auto log = folders.logs() / "crash.log";
    auto entries = entries_of(read_file(log));
    // An uncaught exception ends in SIGABRT, which is itself a logged signal, so a count of one
    // also shows that terminate and abort do not both write.
    ASSERT_EQ(entries.size(), 1u) << read_file(log);
    EXPECT_EQ(entries[0].rest.compare(0, c.panic_text.size(), c.panic_text), 0) << entries[0].rest;
    EXPECT_GT(entries[0].seconds, 1600000000);
    // The stack trace follows: at least a few frames of this program.
    EXPECT_NE(entries[0].rest.find("ombrix_tests"), std::string::npos) << entries[0].rest;
    struct stat st {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

}  // namespace
}  // namespace ombrix::app
