#include "app/crash_log.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/version.h"
#include "text/utf8.h"

namespace ombrix::app {
namespace {

constexpr int kMaxFrames = 64;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Writes all of `data`; an interrupted write is retried, any other failure gives up.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

int open_crash_log(const char* file) {
  int fd;
  do {
    fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Cuts at a character boundary so that the entry stays UTF-8.
std::string capped_message(const std::string& message) {
  if (message.size() <= kCrashMessageCap) return message;
  std::size_t cut = kCrashMessageCap;
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
  return message.substr(0, cut) + " [truncated]";
}

std::string demangled_frame(const char* symbol) {
  // glibc writes "binary(mangled+0x1f) [0x...]"; the mangled part is worth decoding.
  std::string text = symbol;
  auto open = text.find('(');
  auto plus = text.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
  std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !plain) return text;
  text.replace(open + 1, mangled.size(), plain);
  std::free(plain);
  return text;
}

// What the signal handlers need, prepared while the program is still healthy: a handler can
// reach nothing but static storage.
struct FatalState {
  char folder[PATH_MAX] = {};
  char file[PATH_MAX] = {};
  struct sigaction previous[NSIG] = {};
  std::terminate_handler previous_terminate = nullptr;
};
FatalState g_fatal;
std::atomic<bool> g_fatal_installed{false};
// Set by the first fatal report; a second fatal event (abort after terminate, a crash on a
// second thread) adds no entry.
std::atomic<bool> g_fatal_reported{false};

// Async-signal-safe formatting into a fixed buffer.
struct SignalText {
  char buf[512];
  std::size_t len = 0;
  void add(const char* s) {
    while (*s && len < sizeof buf) buf[len++] = *s++;
  }
  void add_unsigned(unsigned long long v, unsigned base = 10) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v > 0);
    while (n > 0 && len < sizeof buf) buf[len++] = digits[--n];
  }
};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void write_signal_entry(int sig, const siginfo_t* info) {
  ::mkdir(g_fatal.folder, 0700);
  int fd = open_crash_log(g_fatal.file);
  if (fd < 0) return;
  struct stat st {};
  // The stack trace goes straight to the file, so leave room for a generous one.
  if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) + 64 * 1024 > kCrashLogCap) {
    ::close(fd);
    return;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  SignalText text;
  text.add("--- Ombrix ");
  text.add(kProgramVersion);
  text.add(" panic at unix time ");
  text.add_unsigned(now.tv_sec > 0 ? static_cast<unsigned long long>(now.tv_sec) : 0);
  text.add("\npanicked at <signal>:0:0:\nfatal signal ");
  text.add_unsigned(static_cast<unsigned>(sig));
  text.add(" (");
  text.add(signal_name(sig));
  text.add(")");
  // A fault the kernel raised names its address; a signal sent by a process has none.
  if (info && info->si_code > 0 && sig != SIGABRT) {
    text.add(" at address 0x");
    text.add_unsigned(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
  }
  text.add("\n");
  write_all(fd, text.buf, text.len);
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, n, fd);  // one line per frame, no allocation
  if (n == 0) write_all(fd, "\n", 1);
  ::close(fd);
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_fatal.previous[sig];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  }
  if (!g_fatal_reported.exchange(true)) write_signal_entry(sig, info);
  // Die of the same signal: it is blocked while this handler runs, so it arrives on return
  // (a hardware fault simply happens again).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void on_terminate() {
  bool already_logged = false;
  rpc::PanicInfo info{"", "<terminate>", 0, 0};
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const rpc::PanicError&) {
      already_logged = true;  // the panic hook wrote it when it was raised
    } catch (const std::exception& x) {
      info.message = std::string("uncaught exception: ") + x.what();
    } catch (...) {
      info.message = "uncaught exception";
    }
  } else {
    info.message = "terminate called without an active exception";
  }
  if (!g_fatal_reported.exchange(true) && !already_logged) write_crash_log(g_fatal.folder, info);
  if (g_fatal.previous_terminate) g_fatal.previous_terminate();
  std::abort();
}

void prepare_paths(const std::filesystem::path& log_folder) {
  std::string folder = log_folder.string();
  std::string file = (log_folder / kCrashLogName).string();
  if (file.size() >= PATH_MAX) return;
  std::memcpy(g_fatal.folder, folder.c_str(), folder.size() + 1);
  std::memcpy(g_fatal.file, file.c_str(), file.size() + 1);
}

// Most crashes on the main thread are stack overflows; their handler needs a stack of its own.
void give_this_thread_a_signal_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  std::size_t size = 64 * 1024 + static_cast<std::size_t>(SIGSTKSZ);
  stack_t stack{};
  stack.ss_sp = std::malloc(size);  // lives as long as the process
  stack.ss_size = size;
  if (stack.ss_sp) ::sigaltstack(&stack, nullptr);
}

}  // namespace

std::optional<std::filesystem::path> crash_log_folder(const platform::Folders& folders) {
  if (folders.local.empty()) return std::nullopt;
  return folders.logs();
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s > 0 ? s : 0;
}

std::string format_crash_entry(std::int64_t seconds, const rpc::PanicInfo& panic, std::string_view backtrace) {
  std::string entry = "--- Ombrix ";
  entry += kProgramVersion;
  entry += " panic at unix time " + std::to_string(seconds) + "\n";
  entry += "panicked at " + text::to_valid_utf8(panic.file) + ":" + std::to_string(panic.line) + ":" +
           std::to_string(panic.column);
  if (!panic.message.empty()) entry += ":\n" + text::to_valid_utf8(capped_message(panic.message));
  entry += "\n";
  entry += text::to_valid_utf8(backtrace);
  entry += "\n";
  return entry;
}

std::string capture_backtrace() {
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  char** symbols = ::backtrace_symbols(frames, n);
  std::string text;
  if (!symbols) return text;
  for (int i = 1; i < n; ++i) {  // frame 0 is this function
    if (!text.empty()) text += "\n";
    text += demangled_frame(symbols[i]);
  }
  std::free(symbols);
  return text;
}

void write_crash_log(const std::filesystem::path& log_folder, const rpc::PanicInfo& panic) noexcept {
  try {
    std::error_code ec;
    std::filesystem::create_directories(log_folder.parent_path(), ec);
    ::mkdir(log_folder.c_str(), 0700);
    std::string entry = format_crash_entry(unix_seconds(std::chrono::system_clock::now()), panic, capture_backtrace());
    int fd = open_crash_log((log_folder / kCrashLogName).c_str());
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) + entry.size() <= kCrashLogCap)
      write_all(fd, entry.data(), entry.size());
    ::close(fd);
  } catch (...) {
    // Out of memory while formatting: the entry is lost, the panic goes on.
  }
}

void install_crash_log_hook(const std::filesystem::path& log_folder) {
  // The record the hook owns: the folder, and the hook it replaced (called after writing).
  struct CrashLogHook {
    std::filesystem::path folder;
    rpc::PanicHook previous;
    void operator()(const rpc::PanicInfo& panic) const {
      write_crash_log(folder, panic);
      if (previous) previous(panic);
    }
  };
  rpc::PanicHook previous = rpc::set_panic_hook(nullptr);
  rpc::set_panic_hook(CrashLogHook{log_folder, std::move(previous)});
}

void install_fatal_handlers(const std::filesystem::path& log_folder) {
  std::error_code ec;
  std::filesystem::create_directories(log_folder.parent_path(), ec);
  ::mkdir(log_folder.c_str(), 0700);
  prepare_paths(log_folder);
  if (g_fatal_installed.exchange(true)) return;  // a second call only moves the log

  // backtrace() loads its unwinder on first use, which allocates: never let that happen first
  // inside a signal handler.
  void* warm[2];
  ::backtrace(warm, 2);
  give_this_thread_a_signal_stack();

  for (int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, &g_fatal.previous[sig]);
  }
  g_fatal.previous_terminate = std::set_terminate(on_terminate);
}

std::optional<std::string> take_crash_report(const platform::Folders& folders) {
  auto folder = crash_log_folder(folders);
  if (!folder) return std::nullopt;
  auto log = *folder / kCrashLogName;
  auto last = *folder / kCrashLastName;
  struct stat st {};
  if (::stat(log.c_str(), &st) != 0) return std::nullopt;
  if (::rename(log.c_str(), last.c_str()) != 0) return std::nullopt;  // offered again next start
  return text::to_valid_utf8(last.string());
}

}  // namespace ombrix::app
