// One running terminal: a child in a pseudo terminal of its own, a writer thread that types
// the page's input into it and a reader thread that hands its output to the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/input_channel.h"
#include "common/result.h"
#include "platform/process.h"
#include "platform/pty.h"
#include "pty/terminal_output.h"
#include "rpc/app_state.h"
#include "rpc/events.h"

namespace ombrix::pty {

// Output is read in pieces of at most this many bytes; each decoded piece is one event.
inline constexpr std::size_t kReadSize = 16 * 1024;
// What an ended terminal's reader still takes without waiting for the page: bounds the end
// of a terminal whose background job keeps printing.
inline constexpr std::size_t kFinishLimit = 1024 * 1024;

// The exit code reported for a child: its own, or 128 + the signal that ended it.
std::uint32_t exit_code_of(const platform::ExitStatus& status);

class PtySession {
 public:
  // Starts the two threads for `child`, which runs in the terminal behind `master`. Fails
  // with the reason when a thread cannot be started.
  static Result<std::shared_ptr<PtySession>> start(rpc::Id id, platform::UniqueFd master,
                                                   std::shared_ptr<platform::ChildProcess> child,
                                                   rpc::EventSink& events);

  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Closes the outlet, ends both threads, then releases the master (closing the terminal),
  // the input and the child, in that order. A child that still runs is killed with its tree.
  ~PtySession();

  // Queues input; false once the terminal's input has ended.
  bool write(std::string bytes);
  Status resize(platform::TerminalSize size);
  // The child's exit code once it has ended (reaping it); none while it runs.
  std::optional<std::uint32_t> exit_code();
  // Ends the child and everything it started; each wait is bounded.
  void kill_tree();

  // The output's shared parts, for the page's acknowledgements and the exit watcher.
  const std::shared_ptr<TerminalOutput>& output() const { return output_; }

 private:
  PtySession(platform::UniqueFd master, std::shared_ptr<platform::ChildProcess> child,
             std::shared_ptr<TerminalOutput> output);

  platform::UniqueFd master_;
  std::shared_ptr<InputChannel> input_ = std::make_shared<InputChannel>();
  std::shared_ptr<platform::ChildProcess> child_;
  std::shared_ptr<TerminalOutput> output_;
  std::thread writer_;
  std::thread reader_;
};

}  // namespace ombrix::pty
