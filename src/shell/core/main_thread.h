// The main thread is the thread that runs the GLib default main context: every synchronous
// command, every page message and every send to the page happens there. Other threads hand
// work to it through `post_main`.
#pragma once

#include <functional>

namespace ombrix::shell {

// Remembers the calling thread as the main thread. Called once by `run` before anything
// else of the shell starts.
void mark_main_thread();

bool on_main_thread();

// Runs `fn` on the main thread in a later turn of the default main context, never at once,
// also when called from the main thread. An exception thrown by `fn` is contained: it is
// reported as a panic and the loop goes on.
void post_main(std::function<void()> fn);

// Runs `fn` now when already on the main thread, else as `post_main` does.
void run_on_main(std::function<void()> fn);

// Reports the exception being handled as a panic (the crash log records it). Call only
// inside a catch block.
void contain_current_exception() noexcept;

// Runs `fn` so that nothing it throws leaves: GLib callbacks must never unwind into C.
template <class Fn>
void contain(Fn&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    contain_current_exception();
  }
}

}  // namespace ombrix::shell
