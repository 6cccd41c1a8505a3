// Child processes without a terminal: started with posix_spawn in a session of their own,
// their standard streams on close-on-exec pipes (or /dev/null), waited for, and killed with
// everything they started. Formatters, the git runner and curl build on this layer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ombrix::platform {

// An owned file descriptor, closed when the owner lets go of it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() noexcept;
  void reset() noexcept;

 private:
  int fd_ = -1;
};

// Where one standard stream of the child goes.
enum class StdStream {
  Null,  // /dev/null
  Pipe,  // a pipe whose other end the parent takes
};

// One change to the inherited environment: a value to set, or none to remove the variable.
struct EnvChange {
  std::string name{};
  std::optional<std::string> value{};
};

struct ProcessSpec {
  std::string program{};            // a path, or a name looked up on PATH
  std::vector<std::string> args{};  // the arguments after the program name
  std::filesystem::path cwd{};      // empty: the current folder of this process
  std::vector<EnvChange> env{};     // applied in order to a copy of this process's environment
  StdStream stdin_stream = StdStream::Null;
  StdStream stdout_stream = StdStream::Pipe;
  StdStream stderr_stream = StdStream::Pipe;
  // When set: the slave side of a pseudo terminal, which the child opens as its controlling
  // terminal and its three standard streams (the stream settings above are then unused).
  std::filesystem::path terminal{};
};

// How a child ended: with an exit code, or by a signal.
struct ExitStatus {
  std::optional<int> code;
  int signal = 0;

  bool success() const { return code && *code == 0; }
  // "exit code 2", "signal 9 (SIGKILL)".
  std::string describe() const;
};

// Bounds on one run of a child; a child that passes one is killed with its tree, so that a
// huge output never has to fit in memory and a child that never ends holds nobody for good.
struct OutputLimits {
  std::optional<std::chrono::milliseconds> time_limit{};  // none: as long as it takes
  std::size_t max_out = SIZE_MAX;                         // standard output alone, in bytes
  std::size_t max_output = SIZE_MAX;                      // standard output and error together, in bytes
};

// Why collecting stopped before the child ended by itself.
enum class StoppedBy {
  Nothing,
  TimeLimit,
  OutputLimit,
};

struct ProcessOutput {
  ExitStatus status;
  std::string out;  // standard output, bytes as written
  std::string err;  // standard error
  // Set when a limit killed the child; out and err then hold what came before.
  StoppedBy stopped = StoppedBy::Nothing;
  // Standard output passed `max_out`: `out` holds exactly the bytes before the limit.
  bool out_over_limit = false;
};

class ChildProcess {
 public:
  // Starts the child. Fails with "cannot start {program}: {reason}".
  static Result<std::shared_ptr<ChildProcess>> spawn(const ProcessSpec& spec);

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that has not been waited for is killed with its tree and reaped.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  const std::string& program() const { return program_; }

  // The parent's ends of the pipes; each can be taken once (an empty fd afterwards or when
  // the stream is not a pipe).
  UniqueFd take_stdin();
  UniqueFd take_stdout();
  UniqueFd take_stderr();

  // Blocks until the child ends and reaps it; later calls answer the same status. Safe to call
  // while another thread kills the tree.
  Result<ExitStatus> wait();
  // The status when the child has ended (reaping it), none while it runs.
  std::optional<ExitStatus> try_wait();

  // Waits at most `limit` for the child to end; its status when it has (reaping it).
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);

  // Sends SIGKILL to the child, its process group, every process of its session and every
  // descendant of these, then reaps the child, waiting at most kKillReapLimit. Callable from
  // any thread; after the child was reaped it does nothing, because its process id may
  // already belong to someone else.
  void kill_tree();
  static constexpr std::chrono::milliseconds kKillReapLimit{2000};

 private:
  ChildProcess(pid_t pid, std::string program, UniqueFd in, UniqueFd out, UniqueFd err);
  Result<ExitStatus> reap_locked();

  const pid_t pid_;
  const std::string program_;
  std::mutex mutex_;  // guards everything below and the use of pid_ for signals
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
  std::optional<ExitStatus> status_;
};

// Writes `input` to a child's standard input and closes it: the body of the short-lived
// thread that gives a child its whole input while the caller reads the child's output.
// An interrupted write is retried; a child that stops reading (EPIPE) or any other failure
// ends the writing quietly. Never raises SIGPIPE, whatever the program's disposition is.
void feed_child_stdin(UniqueFd stdin_pipe, std::string input) noexcept;

// Gives the child `input` (when given) on a feeder thread, reads its standard output and
// standard error together until both end, then waits for it. The child must have been
// spawned with a stdin pipe when input is given; without input a stdin pipe is closed.
// A child that runs past the limits is killed with its tree and reaped; the answer then says
// which limit stopped it.
Result<ProcessOutput> collect_output(ChildProcess& child, std::optional<std::string> input = std::nullopt,
                                     const OutputLimits& limits = {});

// spawn + collect_output; input implies a stdin pipe.
Result<ProcessOutput> run_process(ProcessSpec spec, std::optional<std::string> input = std::nullopt,
                                  const OutputLimits& limits = {});

// The program a bare name starts: the first folder of `search_path` (':'-separated) that
// holds an executable file of that name. Empty and relative entries are skipped: they name
// whatever folder the child happens to start in, which may be a folder nobody vouched for.
// None when no folder holds one, or when the name holds a '/'.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path);
// The same through this process's PATH.
std::optional<std::filesystem::path> find_program(std::string_view name);

// A write to a pipe whose reader has gone must fail with EPIPE instead of ending the program.
// Idempotent; children get the default disposition back.
void ignore_sigpipe();

}  // namespace ombrix::platform
