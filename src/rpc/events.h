// Events from the back end to the page. `emit` may be called from any thread and never
// waits on the main loop; the shell delivers events in the order they were emitted.
#pragma once

#include <string>

#include "common/json.h"

namespace ombrix::rpc {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string name, Json payload) = 0;
};

}  // namespace ombrix::rpc
