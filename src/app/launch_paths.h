// The paths of a start: those of this start (`startup_paths`) and those a second start hands
// to the running instance ("open-paths").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rpc/events.h"

namespace ombrix::app {

// The existing paths among `args` (the whole argument list, the program's own path first),
// made absolute against `cwd`, in order.
std::vector<std::string> launch_paths(const std::vector<std::string>& args, const std::string& cwd);

// Runs in the running instance, on the main thread, once per later start: emits "open-paths"
// and asks the front end to raise its window through `raise_window`.
void on_second_instance(rpc::EventSink& events, const std::vector<std::string>& args, const std::string& cwd,
                        const std::function<void()>& raise_window);

}  // namespace ombrix::app
