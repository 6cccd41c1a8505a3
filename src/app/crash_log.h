// The crash log: one entry per panic appended to "crash.log" in the log folder, also for
// fatal signals and uncaught exceptions, and its hand-over to the next start.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "rpc/panic.h"

namespace ombrix::app {

inline constexpr const char* kCrashLogName = "crash.log";
inline constexpr const char* kCrashLastName = "crash-last.log";
// A message longer than this is cut: panic texts may quote whole inputs.
inline constexpr std::size_t kCrashMessageCap = 4 * 1024;
// No entry is appended once the file would grow past this.
inline constexpr std::uintmax_t kCrashLogCap = 10 * 1024 * 1024;

// The log folder, or none when the local application data folder is unknown.
std::optional<std::filesystem::path> crash_log_folder(const platform::Folders& folders);

// Whole seconds since 1970, 0 for a clock that reads earlier.
std::int64_t unix_seconds(std::chrono::system_clock::time_point t);

// "--- Ombrix {version} panic at unix time {seconds}\npanicked at {file}:{line}:{column}[:\n{message}]\n{backtrace}\n"
std::string format_crash_entry(std::int64_t seconds, const rpc::PanicInfo& panic, std::string_view backtrace);

// The calling thread's stack, one frame per line, without a final line feed.
std::string capture_backtrace();

// Appends the entry for `panic` to "crash.log" in `log_folder`, creating both as needed.
// Losing the entry is the only possible failure.
void write_crash_log(const std::filesystem::path& log_folder, const rpc::PanicInfo& panic) noexcept;

// Installs the panic hook that writes the entry and then calls the hook it replaced.
void install_crash_log_hook(const std::filesystem::path& log_folder);

// Writes an entry for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and for std::terminate, then
// lets the process die as it would have. A handler installed earlier for one of these
// signals is called first and may recover.
void install_fatal_handlers(const std::filesystem::path& log_folder);

// `take_crash_report`: renames "crash.log" to "crash-last.log" and answers that file's path,
// or none when there is no log or the rename fails.
std::optional<std::string> take_crash_report(const platform::Folders& folders);

}  // namespace ombrix::app
