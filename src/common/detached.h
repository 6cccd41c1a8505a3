// Starting a detached thread for work whose end nobody waits for (teardowns that may block,
// kills, watchers, one-off sweeps).
//
// Contract: `start_detached(work)` runs `work()` on a new thread and answers success, or the
// system's reason when it gives no thread ("no thread could be started: ..."); `work` is then
// destroyed on the calling thread without having run, so whatever it owned (a document, a
// descriptor) is released there. The caller decides what a failed start means: do the work
// itself, or report the reason.
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/result.h"

namespace ombrix::common {

template <class Work>
[[nodiscard]] Status start_detached(Work&& work) {
  try {
    std::thread(std::forward<Work>(work)).detach();
    return {};
  } catch (const std::system_error& e) {
    return make_error(std::string("no thread could be started: ") + e.what());
  }
}

}  // namespace ombrix::common
