#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <algorithm>
#include <system_error>
#include <thread>

extern char** environ;

namespace ombrix::platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Process handles that stay with one process, whatever becomes of its id (glibc's own
// declarations of these lack C linkage in C++).
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
void signal_pidfd(int pidfd, int signo) { ::syscall(SYS_pidfd_send_signal, pidfd, signo, nullptr, 0); }

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Close-on-exec from birth: a child spawned by another thread at this moment must not
  // inherit either end, or our child would never see the end of its input.
  if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(errno_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const auto& change : changes) {
    const std::string prefix = change.name + "=";
    std::erase_if(env, [&](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; });
    if (change.value) env.push_back(prefix + *change.value);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

ExitStatus status_from_wait(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

// One line of /proc/<pid>/stat, as far as the tree kill needs it.
struct ProcStat {
  pid_t pid = 0;
  pid_t ppid = 0;
  pid_t pgrp = 0;
  pid_t session = 0;
  unsigned long long start = 0;  // clock ticks after boot: tells a recycled process id apart
};

std::optional<ProcStat> read_proc_stat(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buf[1024];
  ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  // The fields follow the command name, whose parentheses may themselves hold spaces and
  // parentheses.
  const char* close_paren = std::strrchr(buf, ')');
  if (!close_paren) return std::nullopt;
  char state = 0;
  int ppid = 0, pgrp = 0, session = 0;
  unsigned long long start = 0;
  if (std::sscanf(close_paren + 1,
                  " %c %d %d %d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &state,
                  &ppid, &pgrp, &session, &start) != 5)
    return std::nullopt;
  return ProcStat{pid, ppid, pgrp, session, start};
}

std::vector<ProcStat> list_processes() {
  std::vector<ProcStat> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    if (auto stat = read_proc_stat(static_cast<pid_t>(pid))) out.push_back(*stat);
  }
  ::closedir(dir);
  return out;
}

// The root, the members of its process group and of its session (a shell's jobs), and every
// descendant of any of them (a child that started a session of its own stays a descendant).
std::vector<ProcStat> tree_members(pid_t root, const std::vector<ProcStat>& all) {
  std::set<pid_t> in_tree{root};
  for (const auto& p : all)
    if (p.pgrp == root || p.session == root) in_tree.insert(p.pid);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : all)
      if (!in_tree.count(p.pid) && in_tree.count(p.ppid)) grew = in_tree.insert(p.pid).second;
  }
  std::vector<ProcStat> out;
  for (const auto& p : all)
    if (in_tree.count(p.pid)) out.push_back(p);
  return out;
}

// A handle on the listed process that no later process can take over: none when it has
// ended, or its id already belongs to another process.
UniqueFd pin_process(const ProcStat& listed) {
  UniqueFd fd(open_pidfd(listed.pid));
  if (!fd) return fd;
  auto now = read_proc_stat(listed.pid);
  if (!now || now->start != listed.start) return UniqueFd();
  return fd;
}

// Ends `root` and everything of its tree. The caller has not reaped `root`, so its id (and
// with it its group and session id) still names it. Every other process is signalled through
// a pinned handle, never by a bare id that may have been recycled since /proc was read.
void kill_process_tree(pid_t root) {
  std::map<pid_t, UniqueFd> held;
  // Stopped as they are found, so that none can start another process while the tree is
  // gathered; a few rounds catch what was started between two looks.
  for (int round = 0; round < 8; ++round) {
    bool found = false;
    for (const auto& p : tree_members(root, list_processes())) {
      if (held.count(p.pid)) continue;
      UniqueFd fd = pin_process(p);
      if (!fd) continue;
      signal_pidfd(fd.get(), SIGSTOP);
      held.emplace(p.pid, std::move(fd));
      found = true;
    }
    if (!found) break;
  }
  for (const auto& [pid, fd] : held) signal_pidfd(fd.get(), SIGKILL);
  // Also when /proc could not be read.
  ::kill(-root, SIGKILL);
  ::kill(root, SIGKILL);
}

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
 public:
  SpawnAttr() { ::posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { ::posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() noexcept {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string ExitStatus::describe() const {
  if (code) return "exit code " + std::to_string(*code);
  std::string text = "signal " + std::to_string(signal);
  if (const char* abbrev = ::sigabbrev_np(signal)) text += std::string(" (SIG") + abbrev + ")";
  return text;
}

ChildProcess::ChildProcess(pid_t pid, std::string program, UniqueFd in, UniqueFd out, UniqueFd err)
    : pid_(pid), program_(std::move(program)), stdin_(std::move(in)), stdout_(std::move(out)), stderr_(std::move(err)) {}

ChildProcess::~ChildProcess() {
  bool running;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    running = !status_;
  }
  if (running) kill_tree();
}

namespace {

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Which of the texts of a start holds a NUL, if any.
std::optional<std::string_view> text_with_nul(const ProcessSpec& spec) {
  if (holds_nul(spec.program)) return "the program's name";
  for (const auto& a : spec.args)
    if (holds_nul(a)) return "an argument";
  if (holds_nul(spec.cwd.native())) return "the working folder";
  if (holds_nul(spec.terminal.native())) return "the terminal's name";
  for (const auto& e : spec.env)
    if (holds_nul(e.name) || (e.value && holds_nul(*e.value))) return "an environment variable";
  return std::nullopt;
}

}  // namespace

Result<std::shared_ptr<ChildProcess>> ChildProcess::spawn(const ProcessSpec& spec) {
  auto fail = [&](const std::string& reason) -> Error {
    return make_error("cannot start " + spec.program + ": " + reason);
  };
  if (spec.program.empty()) return fail("no program given");
  // The system takes every one of these texts as ending at its first NUL: the child would run
  // with other arguments (or another program, folder or variable) than the ones given.
  if (auto what = text_with_nul(spec)) return fail(std::string(*what) + " holds a NUL character");
  if (!spec.cwd.empty()) {
    struct stat st {};
    if (::stat(spec.cwd.c_str(), &st) != 0) return fail("working folder " + spec.cwd.string() + ": " + errno_text(errno));
    if (!S_ISDIR(st.st_mode)) return fail("working folder " + spec.cwd.string() + " is not a folder");
  }

  SpawnActions actions;
  Pipe in, out, err;
  auto plan = [&](StdStream stream, int target, Pipe& pipe, bool child_reads) -> Status {
    if (stream == StdStream::Null) {
      if (::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", child_reads ? O_RDONLY : O_WRONLY, 0) != 0)
        return make_error("cannot plan /dev/null");
      return {};
    }
    auto made = make_pipe();
    if (!made) return make_error(made.message());
    pipe = std::move(made).value();
    int child_end = child_reads ? pipe.read.get() : pipe.write.get();
    // dup2 onto 0-2 clears close-on-exec for the child's copy only.
    if (::posix_spawn_file_actions_adddup2(actions.get(), child_end, target) != 0) return make_error("cannot plan a pipe");
    return {};
  };
  if (!spec.terminal.empty()) {
    // Opened after the child's setsid and without O_NOCTTY, so that it becomes the child's
    // controlling terminal.
    if (::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, spec.terminal.c_str(), O_RDWR, 0) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDOUT_FILENO) != 0 ||
        ::posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDERR_FILENO) != 0)
      return fail("cannot plan the terminal");
  } else {
    if (auto s = plan(spec.stdin_stream, STDIN_FILENO, in, true); !s) return fail(s.message());
    if (auto s = plan(spec.stdout_stream, STDOUT_FILENO, out, false); !s) return fail(s.message());
    if (auto s = plan(spec.stderr_stream, STDERR_FILENO, err, false); !s) return fail(s.message());
  }
  if (!spec.cwd.empty() && ::posix_spawn_file_actions_addchdir_np(actions.get(), spec.cwd.c_str()) != 0)
    return fail("cannot plan the working folder");
  // Descriptors that some library opened without close-on-exec stay with us as well.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  SpawnAttr attr;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // The program ignores SIGPIPE; a child starts with every signal at its default and unblocked,
  // in its own session so that the whole tree can be killed as one.
  ::posix_spawnattr_setsigdefault(attr.get(), &all);
  ::posix_spawnattr_setsigmask(attr.get(), &none);
  ::posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argv_strings;
  argv_strings.reserve(spec.args.size() + 1);
  argv_strings.push_back(spec.program);
  for (const auto& a : spec.args) argv_strings.push_back(a);
  std::vector<std::string> env_strings = child_environment(spec.env);
  auto argv = pointers(argv_strings);
  auto envp = pointers(env_strings);

  pid_t pid = 0;
  int rc = spec.program.find('/') != std::string::npos
               ? ::posix_spawn(&pid, spec.program.c_str(), actions.get(), attr.get(), argv.data(), envp.data())
               : ::posix_spawnp(&pid, spec.program.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
  if (rc != 0) return fail(errno_text(rc));

  // The child's ends close here, as the pipes go out of scope.
  return std::shared_ptr<ChildProcess>(
      new ChildProcess(pid, spec.program, std::move(in.write), std::move(out.read), std::move(err.read)));
}

UniqueFd ChildProcess::take_stdin() {
  std::lock_guard<std::mutex> guard(mutex_);
  return std::move(stdin_);
}
UniqueFd ChildProcess::take_stdout() {
  std::lock_guard<std::mutex> guard(mutex_);
  return std::move(stdout_);
}
UniqueFd ChildProcess::take_stderr() {
  std::lock_guard<std::mutex> guard(mutex_);
  return std::move(stderr_);
}

Result<ExitStatus> ChildProcess::reap_locked() {
  if (status_) return *status_;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return make_error("cannot wait for " + program_ + ": " + errno_text(errno));
  status_ = status_from_wait(raw);
  return *status_;
}

Result<ExitStatus> ChildProcess::wait() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (status_) return *status_;
  }
  // Wait without reaping, so that the process id stays ours (and safe to signal) until the
  // reap below, which happens under the lock that kill_tree takes.
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  std::lock_guard<std::mutex> guard(mutex_);
  return reap_locked();
}

std::optional<ExitStatus> ChildProcess::try_wait() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (status_) return status_;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return std::nullopt;
  status_ = status_from_wait(raw);
  return status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  UniqueFd ended;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (status_) return status_;
    // Not reaped yet, so the id is still the child's.
    ended = UniqueFd(open_pidfd(pid_));
  }
  if (ended) {
    pollfd fd{ended.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      int r = ::poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
      if (r >= 0 || errno != EINTR) break;
    }
  }
  return try_wait();
}

void ChildProcess::kill_tree() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (status_) return;
    // The child is alive or a zombie, so its id (and thereby its group and session id) is
    // still reserved for it.
    kill_process_tree(pid_);
  }
  // A process stuck in the kernel (an unreachable network file) must not hold its killer for
  // good; it stays unreaped, so its id is never signalled again by mistake.
  (void)wait_for(kKillReapLimit);
}

void feed_child_stdin(UniqueFd stdin_pipe, std::string input) noexcept {
  // Block SIGPIPE on this thread: a write to a child that has stopped reading then fails with
  // EPIPE, even when the program has not set SIGPIPE aside.
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);

  bool broken_pipe = false;
  const char* data = input.data();
  size_t left = input.size();
  while (left > 0) {
    ssize_t n = ::write(stdin_pipe.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken_pipe = n < 0 && errno == EPIPE;
      break;  // the child has closed its input or ended: its exit status tells the rest
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  stdin_pipe.reset();  // the child reads the end of its input

  if (broken_pipe && !sigismember(&previous, SIGPIPE)) {
    // Take the SIGPIPE the failed write left pending on this thread before unblocking it.
    timespec zero{};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

Result<ProcessOutput> collect_output(ChildProcess& child, std::optional<std::string> input, const OutputLimits& limits) {
  UniqueFd in = child.take_stdin();
  UniqueFd out = child.take_stdout();
  UniqueFd err = child.take_stderr();
  if (input && !in) return make_error("cannot give input to " + child.program() + ": its standard input is not a pipe");

  using Clock = std::chrono::steady_clock;
  const bool timed = limits.time_limit.has_value();
  const Clock::time_point deadline = Clock::now() + limits.time_limit.value_or(std::chrono::milliseconds(0));
  auto left = [&] {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()), std::chrono::milliseconds(0));
  };
  // Milliseconds left for poll: -1 without a limit.
  auto poll_timeout = [&]() -> int {
    if (!timed) return -1;
    return static_cast<int>(std::min<long long>(left().count(), 24LL * 3600 * 1000));
  };

  std::thread feeder;
  if (in) {
    try {
      feeder = std::thread(feed_child_stdin, std::move(in), input ? std::move(*input) : std::string());
    } catch (const std::system_error& e) {
      child.kill_tree();
      return make_error("cannot start the input thread for " + child.program() + ": " + e.what());
    }
  }

  ProcessOutput result;
  // Both streams are drained together: a child that fills one pipe while we wait on the other
  // would otherwise block for good.
  struct Stream {
    UniqueFd fd;
    std::string* sink;
  } streams[2] = {{std::move(out), &result.out}, {std::move(err), &result.err}};
  std::vector<char> buf(64 * 1024);
  while (result.stopped == StoppedBy::Nothing) {
    pollfd fds[2];
    Stream* owners[2];
    nfds_t n = 0;
    for (auto& s : streams) {
      if (!s.fd) continue;
      fds[n] = pollfd{s.fd.get(), POLLIN, 0};
      owners[n++] = &s;
    }
    if (n == 0) break;
    int ready = ::poll(fds, n, poll_timeout());
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0 && timed && Clock::now() >= deadline) {
      result.stopped = StoppedBy::TimeLimit;
      break;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
      if (got > 0) {
        auto n_got = static_cast<size_t>(got);
        if (owners[i]->sink == &result.out && result.out.size() + n_got > limits.max_out) {
          result.out.append(buf.data(), limits.max_out - result.out.size());
          result.out_over_limit = true;
          result.stopped = StoppedBy::OutputLimit;
          break;
        }
        owners[i]->sink->append(buf.data(), n_got);
      } else if (got == 0 || errno != EINTR) {
        owners[i]->fd.reset();
      }
    }
    if (result.out.size() + result.err.size() > limits.max_output) result.stopped = StoppedBy::OutputLimit;
  }
  // A child that closed its streams may still run on.
  if (result.stopped == StoppedBy::Nothing && timed && !child.wait_for(left())) result.stopped = StoppedBy::TimeLimit;
  // Killed before the streams are let go, so that nothing of the tree is left writing into
  // them, and before the feeder is joined, so that its write into a child that no longer
  // reads ends with EPIPE.
  if (result.stopped != StoppedBy::Nothing) child.kill_tree();
  for (auto& s : streams) s.fd.reset();

  if (feeder.joinable()) feeder.join();
  auto status = child.wait();
  if (!status) return status.error();
  result.status = *status;
  return result;
}

Result<ProcessOutput> run_process(ProcessSpec spec, std::optional<std::string> input, const OutputLimits& limits) {
  if (input) spec.stdin_stream = StdStream::Pipe;
  auto child = ChildProcess::spawn(spec);
  if (!child) return child.error();
  return collect_output(**child, std::move(input), limits);
}

std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view search_path) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
  for (;;) {
    auto colon = search_path.find(':');
    std::string_view folder = search_path.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(folder) / name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  return find_program(name, path ? std::string_view(path) : std::string_view());
}

void ignore_sigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace ombrix::platform
