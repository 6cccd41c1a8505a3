/*
 * Tests the command line twice over: first by calling the parser in this process, then by running
 * the real program as a child. ServeProcess gives each child a profile below a temporary folder
 * and connects its output to a pipe. A test starts the program, reads that pipe, and collects the
 * exit status with waitpid. Tests of a running server first read its address line, which shows
 * that it is up, and end it with SIGTERM.
 */
#include "app/run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace ombrix::app {
namespace {

// The words are taken by value because the parser wants writable char pointers, and they stay
// alive until it returns. The array has no closing null pointer, so the count alone marks its end.
Result<RunOptions> parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, TheShellsOwnOptionsAreTakenOutAndEverythingElseKept) {
  // Both spellings of the port appear, 8123 as a separate word and then 0 after the equals sign.
  // Both vanish from args together with their values, while the empty word at the end is kept.
  auto o = parse({"/usr/bin/ombrix", "--serve", "a.txt", "--port", "8123", "--test-hooks", "/b", "--port=0", ""});
  ASSERT_TRUE(o) << o.message();
  EXPECT_TRUE(o->serve);
  EXPECT_TRUE(o->test_hooks);
  EXPECT_EQ(o->port, 0) << "the last --port wins";
  // The port's value is no path.
  EXPECT_EQ(o->args, (std::vector<std::string>{"/usr/bin/ombrix", "a.txt", "/b", ""}));

  auto plain = parse({"ombrix", "notes.txt"});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->serve);
  // The port is unset here, which is different from a requested port 0.
  EXPECT_FALSE(plain->port);
  EXPECT_EQ(plain->args, (std::vector<std::string>{"ombrix", "notes.txt"}));
}

TEST(CommandLine, BadOptionsAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // 65535 is the largest 16-bit port, so 65536 is the first one refused, and "80a" shows that the
  // whole word must be a number. Option names are neither shortened nor matched without regard to
  // case, and a single "-" counts as an option too.
  const Case cases[] = {
      {{"ombrix", "--serve", "--port"}, "--port needs a number from 0 to 65535"},
      {{"ombrix", "--serve", "--port", "65536"}, "--port needs a number from 0 to 65535, not \"65536\""},
      {{"ombrix", "--serve", "--port", "-1"}, "--port needs a number from 0 to 65535, not \"-1\""},
      {{"ombrix", "--serve", "--port=80a"}, "--port needs a number from 0 to 65535, not \"80a\""},
      {{"ombrix", "--port", "80"}, "--port belongs to --serve"},
      {{"ombrix", "a.txt", "-x"}, "unknown option \"-x\""},
      {{"ombrix", "--serv"}, "unknown option \"--serv\""},
      {{"ombrix", "--serve=1"}, "unknown option \"--serve=1\""},
      {{"ombrix", "--test-hooks", "--Serve"}, "unknown option \"--Serve\""},
      {{"ombrix", "-"}, "unknown option \"-\""},
  };
  for (const auto& c : cases) {
    auto o = parse(c.words);
    ASSERT_FALSE(o) << c.error;
    EXPECT_EQ(o.message(), c.error);
  }
}

// The real program in a profile of its own.
class ServeProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    root = std::filesystem::temp_directory_path() / ("ombrix-run-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "tmp");
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  // Starts the program with stdout on a pipe; answers its pid.
  pid_t start(std::vector<std::string> args, int& out, bool with_stderr = false) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      // Both streams share the one pipe, so error text arrives in the same read as normal output.
      if (with_stderr) ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      // With these pointing below root, the child leaves the user's own settings alone and does
      // not meet an instance the user has running. Children of the same test share them, which
      // lets a later start find an earlier one.
      for (auto* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        std::string dir = (root / v).string();
        std::filesystem::create_directories(dir);
        ::setenv(v, dir.c_str(), 1);
      }
      // execv needs a null pointer at the end of the list. If it fails, the child leaves with
      // status 127, which none of the tests accept.
      std::vector<char*> argv{const_cast<char*>(OMBRIX_PROGRAM)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(OMBRIX_PROGRAM, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // The caller now owns the read end and has to close it. The parent has given up its write end;
    // otherwise a read would never report the end of the output.
    out = fds[0];
    return pid;
  }

  // Everything the program writes to `out` until it closes it.
  static std::string read_all(int out) {
    std::string text;
    char buf[512];
    // Blocks until the program's side of the pipe is closed, so it suits programs that end by
    // themselves. An error stops the loop like the end of the output does.
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out);
    return text;
  }

  // The first line the program prints (its address line in the browser mode).
  static std::string first_line(int out) {
    // Reads one byte at a time so that nothing behind the newline is taken from the pipe, and
    // leaves `out` open for the caller.
    std::string text;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }

  std::filesystem::path root;
};

TEST_F(ServeProcess, AnUnknownOptionIsRefusedWithTheUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--serve", "--prot", "80"},
                                        std::vector<std::string>{"--serve", "-x", "a.txt"}}) {
    int out = -1;
    pid_t pid = start(args, out, true);
    std::string text = read_all(out);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << text;
    // args[1] is the offending word in both cases, "--prot" and "-x". The words after it are not
    // mentioned, so the first unknown option ends the parsing.
    EXPECT_EQ(text, "ombrix: unknown option \"" + args[1] +
                        "\"\nusage: ombrix [PATH...]\n       ombrix --serve [--port N] [PATH...]\n");
  }
  EXPECT_FALSE(std::filesystem::exists(root / "XDG_RUNTIME_DIR" / "com.ombrix.app")) << "no instance was started";
}

TEST_F(ServeProcess, OnlyTheExactBridgePathOpensTheBridge) {
  int out = -1;
  pid_t pid = start({"--serve", "--port", "0"}, out);
  const std::string url = first_line(out).substr(std::string("OMBRIX_URL=").size());
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  const std::string host = url.substr(7, url.find('/', 7) - 7);
  // The status of a WebSocket handshake on `path` below the run's address.
  auto handshake = [&](const std::string& path) {
    // curl throws the body away and prints just the status code. A successful handshake leaves the
    // connection open, so the limit of 2 seconds is what ends that call. The address ends in a
    // slash, so the path is simply appended.
    const std::string command = "curl -s -o /dev/null -w '%{http_code}' --max-time 2 -H 'Connection: Upgrade' "
                                "-H 'Upgrade: websocket' -H 'Sec-WebSocket-Version: 13' "
                                "-H 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==' -H 'Host: " + host + "' '" +
                                url + path + "'";
    FILE* p = ::popen(command.c_str(), "r");
    std::string status;
    char buf[64];
    while (p && std::fgets(buf, sizeof buf, p)) status += buf;
    if (p) ::pclose(p);
    return status;
  };
  // 101 is the HTTP status for switching protocols, the answer to an accepted WebSocket handshake.
  EXPECT_EQ(handshake("bridge"), "101");
  for (const char* path : {"bridge/x", "bridge/", "__test/floor"})
    EXPECT_EQ(handshake(path), "404") << path;
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(out);
}

TEST_F(ServeProcess, PrintsOneAddressLineAndEndsNormallyOnTermination) {
  int out = -1;
  pid_t pid = start({"--serve", "--port", "0"}, out);
  std::string text;
  char buf[256];
  // A read may return part of a line, so the pieces are gathered until the newline. The break
  // keeps a program that died early from turning this into an endless loop.
  while (text.find('\n') == std::string::npos) {
    ssize_t n = ::read(out, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  // The whole text has to match, so anything printed after the address line fails here.
  EXPECT_TRUE(std::regex_match(text, std::regex("OMBRIX_URL=http://127\\.0\\.0\\.1:[0-9]{2,5}/[0-9a-f]{32}/\n")))
      << text;

  // A later start while this one runs says where it is instead of nothing.
  int later_out = -1;
  // Started in the same profile, so it finds the first instance, prints that one's address and
  // exits with 0 instead of serving.
  pid_t later = start({"--serve", "notes.txt"}, later_out);
  std::string later_text;
  for (ssize_t n; (n = ::read(later_out, buf, sizeof buf)) > 0;) later_text.append(buf, static_cast<std::size_t>(n));
  int later_status = 0;
  ASSERT_EQ(::waitpid(later, &later_status, 0), later);
  EXPECT_TRUE(WIFEXITED(later_status) && WEXITSTATUS(later_status) == 0);
  EXPECT_EQ(later_text, text) << "the running instance's own address line";
  ::close(later_out);

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the loop ends and the process exits instead of dying by the signal";
  // 128 plus the signal number is the shell's way of reporting a death by signal, 143 for SIGTERM;
  // here the program returns it from a normal exit.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  // The process is gone, so this collects what was left in the pipe; the count below then proves
  // that shutting down printed no further line.
  for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  ::close(out);
}

TEST_F(ServeProcess, HelpAndVersionAreAnsweredWithoutStarting) {
  struct Case {
    std::vector<std::string> args;
    std::string starts_with;
  };
  // The third case shows that --help wins over --serve: the usage is printed and no server starts.
  const Case cases[] = {{{"--version"}, "Ombrix 1.0.1\n"},
                        {{"--help"}, "usage: ombrix [PATH...]\n"},
                        {{"--serve", "--help"}, "usage: ombrix [PATH...]\n"},
                        {{"-h"}, "usage: ombrix [PATH...]\n"}};
  for (const auto& c : cases) {
    int out = -1;
    pid_t pid = start(c.args, out);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.args[0];
    // rfind with position 0 can match at the very start alone, so this is a prefix test; the rest
    // of the usage text is not compared.
    EXPECT_EQ(text.rfind(c.starts_with, 0), 0u) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "XDG_RUNTIME_DIR" / "com.ombrix.app")) << "no instance was started";
}

}  // namespace
}  // namespace ombrix::app
