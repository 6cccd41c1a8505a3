#include "platform/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

namespace ombrix::platform {
namespace {

Error open_error(int err) { return make_error(std::string("failed to open a pseudo terminal: ") + std::strerror(err)); }

winsize to_winsize(TerminalSize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  return ws;
}

}  // namespace

Result<PseudoTerminal> PseudoTerminal::open(TerminalSize size) {
  // Close-on-exec from birth: a child that another thread starts meanwhile must not hold
  // this terminal open, or its output would never end.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return open_error(errno);
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return open_error(errno);
  char name[128];
  if (int rc = ::ptsname_r(master.get(), name, sizeof name); rc != 0) return open_error(rc);
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return open_error(errno);

  termios modes{};
  if (::tcgetattr(slave.get(), &modes) != 0) return open_error(errno);
  // Backspace then erases a whole character of a multi-byte sequence in cooked mode.
  modes.c_iflag |= IUTF8;
  if (::tcsetattr(slave.get(), TCSANOW, &modes) != 0) return open_error(errno);
  winsize ws = to_winsize(size);
  if (::ioctl(master.get(), TIOCSWINSZ, &ws) != 0) return open_error(errno);

  int flags = ::fcntl(master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) return open_error(errno);
  return PseudoTerminal(std::move(master), std::move(slave), name);
}

Result<std::shared_ptr<ChildProcess>> PseudoTerminal::spawn(ProcessSpec spec) {
  spec.terminal = slave_path_;
  const std::string program = spec.program;
  auto child = ChildProcess::spawn(spec);
  // The child has its own copy by now (the spawn returns after its exec), or there is none.
  slave_.reset();
  if (!child) {
    const std::string prefix = "cannot start " + program + ": ";
    const std::string& text = child.message();
    return make_error(text.starts_with(prefix) ? text.substr(prefix.size()) : text);
  }
  return child;
}

Status resize_terminal(int master, TerminalSize size) {
  winsize ws = to_winsize(size);
  if (::ioctl(master, TIOCSWINSZ, &ws) != 0) return make_error(std::strerror(errno));
  return {};
}

}  // namespace ombrix::platform
