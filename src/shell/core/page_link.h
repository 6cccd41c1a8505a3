// One connected page as the shell core sees it: a place to send wire messages to.
// Implemented by each front end (the web view's script channel, the bridge's WebSocket).
// Used on the main thread only.
#pragma once

#include <string>

#include "rpc/command.h"
#include "shell/core/protocol.h"

namespace ombrix::shell {

class PageLink {
 public:
  virtual ~PageLink() = default;

  // One wire message (JSON text) to the page.
  virtual void send_text(std::string message) = 0;

  // A byte answer of the call `id`: the link sends `encode_bytes_header(id)` and then the
  // bytes by its own means (the bridge: one binary frame `encode_bytes_frame`; the native
  // window: the page fetches "/__ipc/bytes/{id}" once after the header arrived).
  virtual void send_bytes(CallId id, rpc::Bytes bytes) = 0;
};

}  // namespace ombrix::shell
