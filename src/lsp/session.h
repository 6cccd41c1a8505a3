// One running language server as the table holds it: the child process (shared with the
// server's reader thread), the sending end of its input channel and the window of its
// messages on their way to the page (shared with the reader). The threads that serve it are
// started by `start_server` (servers.h) and hold what they need themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/input_channel.h"
#include "common/output_window.h"
#include "platform/process.h"

namespace ombrix::lsp {

class LspSession {
 public:
  LspSession(std::shared_ptr<platform::ChildProcess> child, std::shared_ptr<InputChannel> input,
             std::shared_ptr<OutputWindow> output)
      : child_(std::move(child)), input_(std::move(input)), output_(std::move(output)) {}
  LspSession(const LspSession&) = delete;
  LspSession& operator=(const LspSession&) = delete;
  // Nobody can reach a released server any more: its input is closed and its process tree
  // ended (nothing happens to a process that has already ended).
  ~LspSession();

  // Queues one framed message without waiting.
  InputChannel::Sent send(std::string frame) { return input_->send(std::move(frame)); }
  // The page has taken `count` more of the server's messages.
  void taken(std::uint32_t count) { output_->taken(count); }

  // Closes the input first, so that the writer ends and the server sees the end of its
  // input, then kills the whole tree unless the process has already ended, and tells the
  // reader to read no more. The reader reaps the process and reports its end.
  void kill_tree();

 private:
  std::shared_ptr<platform::ChildProcess> child_;
  std::shared_ptr<InputChannel> input_;
  std::shared_ptr<OutputWindow> output_;
};

}  // namespace ombrix::lsp
