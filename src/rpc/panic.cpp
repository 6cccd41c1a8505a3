#include "rpc/panic.h"

#include <exception>
#include <mutex>

namespace ombrix::rpc {
namespace {

// The hook slot is process-wide by nature: a panic can start on any thread.
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
PanicHook& hook_slot() {
  static PanicHook hook;
  return hook;
}

}  // namespace

PanicHook set_panic_hook(PanicHook hook) {
  std::lock_guard<std::mutex> guard(hook_mutex());
  PanicHook previous = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return previous;
}

void report_panic(const PanicInfo& info) noexcept {
  PanicHook hook;
  {
    std::lock_guard<std::mutex> guard(hook_mutex());
    hook = hook_slot();
  }
  if (!hook) return;
  try {
    hook(info);
  } catch (...) {
    // A failing hook must not turn one panic into two.
  }
}

void panic(std::string message, std::source_location where) {
  PanicInfo info{std::move(message), where.file_name(), static_cast<unsigned>(where.line()),
                 static_cast<unsigned>(where.column())};
  report_panic(info);
  throw PanicError(std::move(info));
}

PanicInfo panic_from_current_exception() noexcept {
  try {
    throw;
  } catch (const PanicError& e) {
    return e.info();  // already reported when it was raised
  } catch (const std::exception& e) {
    PanicInfo info{e.what(), "<exception>", 0, 0};
    report_panic(info);
    return info;
  } catch (...) {
    PanicInfo info{"", "<exception>", 0, 0};
    report_panic(info);
    return info;
  }
}

}  // namespace ombrix::rpc
