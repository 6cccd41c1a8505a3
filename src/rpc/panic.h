// Panics: the report of an internal error that the code cannot handle where it happens.
// A panic runs the process-wide panic hook on the panicking thread (the crash log installs
// one), then unwinds the work of that thread or task as a PanicError.
#pragma once

#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace ombrix::rpc {

struct PanicInfo {
  std::string message;  // may be empty: a panic that carries no text
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

class PanicError : public std::runtime_error {
 public:
  explicit PanicError(PanicInfo info) : std::runtime_error(info.message), info_(std::move(info)) {}
  const PanicInfo& info() const { return info_; }

 private:
  PanicInfo info_;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Installs `hook` and answers the hook it replaces, so that the new one can chain to it.
PanicHook set_panic_hook(PanicHook hook);

// Runs the current hook for a panic that did not come through `panic` (an exception that
// escaped a handler). Never throws.
void report_panic(const PanicInfo& info) noexcept;

[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// Turns whatever a handler threw into the panic it stands for and reports it.
// Must be called from inside a catch block.
PanicInfo panic_from_current_exception() noexcept;

}  // namespace ombrix::rpc
