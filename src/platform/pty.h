// Pseudo terminals: the master side that the program reads a child's output from and writes
// its input to, and the slave side that becomes the child's controlling terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"
#include "platform/process.h"

namespace ombrix::platform {

struct TerminalSize {
  std::uint16_t rows = 24;
  std::uint16_t cols = 80;
};

class PseudoTerminal {
 public:
  // Opens a master and slave pair of the given size whose slave side reads its input as UTF-8.
  // Fails with "failed to open a pseudo terminal: {reason}".
  static Result<PseudoTerminal> open(TerminalSize size);

  PseudoTerminal(PseudoTerminal&&) = default;
  PseudoTerminal& operator=(PseudoTerminal&&) = default;

  // Starts `spec` with the slave side as its controlling terminal and standard streams, in a
  // session of its own, then closes this side's copy of the slave: from then on the master
  // reads the end of the output once the last process holding the slave has let go. Fails
  // with the reason alone ("No such file or directory"). Callable once.
  Result<std::shared_ptr<ChildProcess>> spawn(ProcessSpec spec);

  // The master side: close-on-exec and non-blocking. Callable once.
  UniqueFd take_master() { return std::move(master_); }

 private:
  PseudoTerminal(UniqueFd master, UniqueFd slave, std::string slave_path)
      : master_(std::move(master)), slave_(std::move(slave)), slave_path_(std::move(slave_path)) {}

  UniqueFd master_;
  UniqueFd slave_;  // held until the child has the slave open, so the master never reads a hang-up early
  std::string slave_path_;
};

// Sets the size of the terminal behind a master side; the kernel tells the terminal's
// foreground process group (SIGWINCH). Fails with the system's reason.
Status resize_terminal(int master, TerminalSize size);

}  // namespace ombrix::platform
