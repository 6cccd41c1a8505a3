#include "pty/session.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "pty/output_text.h"

namespace ombrix::pty {
namespace {

// Waits until `fd` is ready for `events` or the output's wake-up signal fires. False for the
// wake-up (or a failing poll).
bool wait_ready(int fd, short events, const TerminalOutput& output, int timeout_ms = -1) {
  pollfd fds[2] = {{fd, events, 0}, {output.wake_fd(), POLLIN, 0}};
  for (;;) {
    int r = ::poll(fds, 2, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    // A hang-up or an error on the terminal is for the read or write to report.
    return fds[0].revents != 0;
  }
}

void write_input(int master, InputChannel& input, const TerminalOutput& output) {
  pthread_setname_np(pthread_self(), "pty-input");
  while (auto bytes = input.receive()) {
    const char* data = bytes->data();
    std::size_t left = bytes->size();
    while (left > 0) {
      ssize_t n = ::write(master, data, left);
      if (n > 0) {
        data += n;
        left -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN && wait_ready(master, POLLOUT, output)) continue;
      if (n < 0 && errno == EAGAIN && !output.stopping()) continue;
      input.writer_ended();  // the terminal has closed (or the session is ending)
      return;
    }
  }
  input.writer_ended();
}

void read_output(int master, rpc::Id id, TerminalOutput& output) {
  pthread_setname_np(pthread_self(), "pty-output");
  std::vector<char> buf(kReadSize);
  std::string bytes;  // a character cut off by the last read, then the new bytes
  std::size_t finish_taken = 0;
  // The last read found the terminal empty: the next one waits for it first. A read of an
  // empty terminal is not free: it waits in the kernel until the writer's bytes in flight
  // have been moved over, which in a flood is most of the time such a read takes.
  bool empty = false;
  while (output.wait_for_room()) {
    const bool finishing = output.finishing();
    if (finishing && finish_taken >= kFinishLimit) break;
    if (empty) {
      // While finishing, only what is readable now: the child has ended.
      if (!wait_ready(master, POLLIN, output, finishing ? 0 : -1)) {
        if (finishing || output.stopping()) break;
        continue;
      }
      empty = false;
    }
    ssize_t n = ::read(master, buf.data(), buf.size());
    // What became readable meanwhile joins this piece, up to its size: a flood of output then
    // goes in fewer, larger events; nothing waits for more.
    while (n > 0 && static_cast<std::size_t>(n) < buf.size()) {
      ssize_t more = ::read(master, buf.data() + n, buf.size() - static_cast<std::size_t>(n));
      if (more <= 0) {
        empty = more < 0 && errno == EAGAIN;
        break;
      }
      n += more;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      empty = true;
      continue;
    }
    // 0 or EIO: every process has let go of the terminal.
    if (n <= 0) break;
    if (finishing) finish_taken += static_cast<std::size_t>(n);
    bytes.append(buf.data(), static_cast<std::size_t>(n));
    std::string text = take_output_text(bytes);
    if (!text.empty()) output.emit_data(id, std::move(text));
  }
  output.reader_ended();
}

}  // namespace

std::uint32_t exit_code_of(const platform::ExitStatus& status) {
  if (status.code) return static_cast<std::uint32_t>(*status.code);
  return 128u + static_cast<std::uint32_t>(status.signal);
}

PtySession::PtySession(platform::UniqueFd master, std::shared_ptr<platform::ChildProcess> child,
                       std::shared_ptr<TerminalOutput> output)
    : master_(std::move(master)), child_(std::move(child)), output_(std::move(output)) {}

Result<std::shared_ptr<PtySession>> PtySession::start(rpc::Id id, platform::UniqueFd master,
                                                      std::shared_ptr<platform::ChildProcess> child,
                                                      rpc::EventSink& events) {
  std::shared_ptr<PtySession> session(
      new PtySession(std::move(master), std::move(child), std::make_shared<TerminalOutput>(events)));
  const int fd = session->master_.get();
  try {
    session->writer_ = std::thread(write_input, fd, std::ref(*session->input_), std::cref(*session->output_));
  } catch (const std::system_error&) {
    // Without its writer the terminal still shows its output; its input counts as ended.
    session->input_->writer_ended();
  }
  try {
    session->reader_ = std::thread(read_output, fd, id, std::ref(*session->output_));
  } catch (const std::system_error& e) {
    session->kill_tree();
    return make_error(std::string("cannot start the terminal's output reader: ") + e.what());
  }
  return session;
}

PtySession::~PtySession() {
  output_->close();
  output_->stop();
  input_->close();
  if (writer_.joinable()) writer_.join();
  if (reader_.joinable()) reader_.join();
  master_.reset();
  input_.reset();
  child_.reset();
}

bool PtySession::write(std::string bytes) {
  const int master = master_.get();
  const auto sent = input_->send(std::move(bytes), [master](std::string_view b) -> std::size_t {
    // The master is non-blocking: a child that does not read leaves the bytes to the writer.
    ssize_t n;
    do {
      n = ::write(master, b.data(), b.size());
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  });
  return sent == InputChannel::Sent::Queued;
}

Status PtySession::resize(platform::TerminalSize size) { return platform::resize_terminal(master_.get(), size); }

std::optional<std::uint32_t> PtySession::exit_code() {
  auto status = child_->try_wait();
  if (!status) return std::nullopt;
  return exit_code_of(*status);
}

void PtySession::kill_tree() { child_->kill_tree(); }

}  // namespace ombrix::pty
