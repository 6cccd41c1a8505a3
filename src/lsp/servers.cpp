#include "lsp/servers.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/detached.h"
#include "common/input_channel.h"
#include "common/output_window.h"
#include "common/wait_group.h"
#include "lsp/find_executable.h"
#include "lsp/frame_reader.h"
#include "lsp/session.h"
#include "lsp/stderr_text.h"
#include "platform/process.h"
#include "text/utf8.h"

namespace ombrix::lsp {
namespace {

constexpr std::size_t kStdoutBuffer = 8 * 1024;
constexpr std::size_t kStderrRead = 4096;

using platform::ChildProcess;
using platform::UniqueFd;

void emit(rpc::EventSink& events, std::string name, Json payload) {
  // A page that has gone cannot take the event; the server's end must still be handled.
  try {
    events.emit(std::move(name), std::move(payload));
  } catch (...) {
  }
}

// Writes each queued frame to the server's standard input until the channel closes or a
// write fails, then closes the input so that the server sees its end.
void write_input(UniqueFd stdin_pipe, std::shared_ptr<InputChannel> input) {
  pthread_setname_np(pthread_self(), "lsp-stdin");
  // A server that has closed its input makes the write fail with EPIPE; the signal stays
  // blocked on this thread, whatever the program's disposition is.
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
  while (auto frame = input->receive()) {
    const char* data = frame->data();
    std::size_t left = frame->size();
    while (left > 0) {
      const ssize_t n = ::write(stdin_pipe.get(), data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        input->writer_ended();
        return;
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  input->writer_ended();
}

void collect_stderr(UniqueFd stderr_pipe, std::shared_ptr<StderrText> text) {
  pthread_setname_np(pthread_self(), "lsp-stderr");
  char buf[kStderrRead];
  for (;;) {
    const ssize_t n = ::read(stderr_pipe.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text->append(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

// The exit code as the page gets it: the process's own, or 128 + the signal that ended it.
Json exit_code_json(const Result<platform::ExitStatus>& status) {
  if (!status) return nullptr;
  if (status->code) return *status->code;
  if (status->signal > 0) return 128 + status->signal;
  return nullptr;
}

struct ReaderJob {
  WaitGroup::Ticket ticket;
  rpc::AppState& state;
  rpc::EventSink& events;
  rpc::Id id;
  std::shared_ptr<ChildProcess> child;
  std::shared_ptr<OutputWindow> window;
  std::chrono::milliseconds hold;
  UniqueFd stdout_pipe;
  std::thread stderr_thread;
  std::shared_ptr<StderrText> stderr_text;
};

// Whether the server's output holds bytes not read yet, without waiting.
bool output_waiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLIN);
}

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

std::string framing_text(FrameError error) {
  const std::string why = error == FrameError::HeaderNotUtf8
                              ? "a header line that is not UTF-8"
                              : "a message or header line longer than " + std::to_string(kMaxFrameBytes >> 20) + " MiB";
  return "Stopped by Ombrix: the server's output broke the message framing (" + why + ").";
}

// Reads the server's messages and hands each to the page once the window has room for it.
// Ends with the reason the server is to be stopped for, or none when its output ended (or it
// was stopped from outside).
std::optional<std::string> read_messages(ReaderJob& job) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLook = std::chrono::milliseconds(250);
  const int fd = job.stdout_pipe.get();
  const std::string held_text = "Stopped by Ombrix: the server sent messages faster than the editor could take them for " +
                                duration_text(job.hold) + ".";
  FrameReader reader;
  std::vector<std::string> bodies;
  std::vector<char> buf(kStdoutBuffer);
  // The last moment the server had nothing more to say: from then on its output waits on
  // us, either on the page taking what went out before or on this reader itself.
  Clock::time_point drained = Clock::now();
  // Waits until the window takes one more message. What this reader holds meanwhile is at
  // most one read's worth; the rest waits in the pipe, and so in the server's writes.
  enum class Wait { Room, Stopped, Held };
  auto wait_for_room = [&] {
    for (;;) {
      switch (job.window->wait_for_room_for(std::min(kLook, job.hold))) {
        case OutputWindow::Room::Free:
          return Wait::Room;
        case OutputWindow::Room::Stopped:
          return Wait::Stopped;
        case OutputWindow::Room::TimedOut:
          break;
      }
      if (!output_waiting(fd)) drained = Clock::now();
      else if (Clock::now() - drained >= job.hold) return Wait::Held;
    }
  };
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) drained = Clock::now();
    else if (Clock::now() - drained >= job.hold) return held_text;
    reader.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)), bodies);
    for (auto& body : bodies) {
      const Wait wait = wait_for_room();
      if (wait == Wait::Stopped) return std::nullopt;
      if (wait == Wait::Held) return held_text;
      std::string msg = text::to_valid_utf8(body);
      const std::size_t size = msg.size();
      Json payload = Json::object();
      payload["id"] = job.id;
      payload["msg"] = std::move(msg);
      // Counted before it goes: the page may take it before `emit` returns.
      job.window->sent(size);
      emit(job.events, "lsp:msg", std::move(payload));
    }
    bodies.clear();
    // The stream cannot be followed any more.
    if (reader.error() != FrameError::None) return framing_text(reader.error());
  }
}

void read_output(ReaderJob job) {
  pthread_setname_np(pthread_self(), "lsp-stdout");
  const std::optional<std::string> stopped_for = read_messages(job);
  // A server left running would wait on a pipe that nobody reads and never end, so its end
  // could never be told: it is ended here.
  if (stopped_for) job.child->kill_tree();
  job.stdout_pipe.reset();

  const auto status = job.child->wait();
  if (job.stderr_thread.joinable()) job.stderr_thread.join();
  // Released outside the table's lock: releasing a server takes its child's lock.
  auto entry = job.state.lsp_sessions.with([&](auto& t) {
    std::shared_ptr<LspSession> taken;
    if (auto it = t.find(job.id); it != t.end()) {
      taken = std::move(it->second);
      t.erase(it);
    }
    return taken;
  });
  entry.reset();
  std::string stderr_text = job.stderr_text->trimmed();
  // The reason comes last, where the page looks for the end of what the server said.
  if (stopped_for) stderr_text += (stderr_text.empty() ? "" : "\n") + *stopped_for;
  Json payload = Json::object();
  payload["id"] = job.id;
  payload["code"] = exit_code_json(status);
  payload["stderr"] = std::move(stderr_text);
  emit(job.events, "lsp:exit", std::move(payload));
}

// The reason of a spawn failure without the process layer's own "cannot start {program}: ".
std::string spawn_reason(const std::string& message, const std::string& program) {
  const std::string prefix = "cannot start " + program + ": ";
  return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

}  // namespace

Result<rpc::Id> start_server(rpc::AppState& state, rpc::EventSink& events, const StartRequest& request,
                             const ServerLimits& limits) {
  const auto program = find_executable(request.command, request.cwd);
  if (!program) return make_error(request.command + " is not installed (not found on PATH)");

  platform::ProcessSpec spec;
  spec.program = *program;
  spec.args = request.args;
  spec.cwd = request.cwd;
  spec.stdin_stream = platform::StdStream::Pipe;
  spec.stdout_stream = platform::StdStream::Pipe;
  spec.stderr_stream = platform::StdStream::Pipe;
  auto spawned = ChildProcess::spawn(spec);
  if (!spawned)
    return make_error("could not start " + text::to_valid_utf8(*program) + ": " +
                      spawn_reason(spawned.message(), *program));
  std::shared_ptr<ChildProcess> child = std::move(spawned).value();

  UniqueFd in = child->take_stdin();
  if (!in) return make_error("no stdin");
  UniqueFd out = child->take_stdout();
  if (!out) return make_error("no stdout");
  UniqueFd err = child->take_stderr();
  if (!err) return make_error("no stderr");

  const rpc::Id id = state.take_lsp_id();
  auto input = std::make_shared<InputChannel>(limits.input_bytes);
  auto window = std::make_shared<OutputWindow>(limits.window);
  auto session = std::make_shared<LspSession>(child, input, window);
  std::shared_ptr<LspSession> replaced;
  state.lsp_sessions.with([&](auto& t) {
    if (!common::start_detached([in = std::move(in), input]() mutable { write_input(std::move(in), input); })) {
      // Without a writer the server gets no input; sends answer that it stopped reading.
      input->writer_ended();
    }
    auto& slot = t[id];
    replaced = std::exchange(slot, session);
  });
  replaced.reset();

  auto take_back = [&](const char* what) -> Error {
    auto entry = state.lsp_sessions.with([&](auto& t) {
      std::shared_ptr<LspSession> taken;
      if (auto it = t.find(id); it != t.end() && it->second == session) {
        taken = std::move(it->second);
        t.erase(it);
      }
      return taken;
    });
    entry.reset();
    session.reset();  // the last reference: the server is ended
    return make_error(std::string("could not start ") + text::to_valid_utf8(*program) + ": cannot start its " + what);
  };

  auto stderr_text = std::make_shared<StderrText>();
  std::thread stderr_thread;
  try {
    stderr_thread = std::thread(collect_stderr, std::move(err), stderr_text);
  } catch (const std::system_error&) {
    return take_back("error reader");
  }
  // The job stays reachable here until the reader has it, so that a reader that never starts
  // leaves its error collector to be joined rather than destroyed while it runs.
  auto job = std::make_shared<ReaderJob>(ReaderJob{WaitGroup::Ticket(state.lsp_threads), state, events, id, child,
                                                   window, limits.hold, std::move(out), std::move(stderr_thread),
                                                   stderr_text});
  if (!common::start_detached([job] { read_output(std::move(*job)); })) {
    child->kill_tree();
    if (job->stderr_thread.joinable()) job->stderr_thread.join();
    return take_back("output reader");
  }
  return id;
}

Status send_message(rpc::AppState& state, rpc::Id id, std::string_view message) {
  std::string frame = frame_message(message);
  return state.lsp_sessions.with([&](auto& t) -> Status {
    auto it = t.find(id);
    if (it == t.end()) return make_error(std::string(kStoppedText));
    switch (it->second->send(std::move(frame))) {
      case InputChannel::Sent::Queued:
        return {};
      case InputChannel::Sent::Ended:
        return make_error(std::string(kStoppedReadingText));
      case InputChannel::Sent::Full:
        return make_error(std::string(kNotReadingText));
    }
    return {};
  });
}

void messages_taken(rpc::AppState& state, rpc::Id id, std::uint32_t count) {
  // Under the table's lock: the window's lock is only ever taken after it, and a session
  // released here would end its server on the main thread.
  state.lsp_sessions.with([&](auto& t) {
    if (auto it = t.find(id); it != t.end()) it->second->taken(count);
  });
}

void stop_server(rpc::AppState& state, rpc::Id id) {
  auto session = state.lsp_sessions.with([&](auto& t) {
    std::shared_ptr<LspSession> taken;
    if (auto it = t.find(id); it != t.end()) {
      taken = std::move(it->second);
      t.erase(it);
    }
    return taken;
  });
  if (!session) return;
  Status started = common::start_detached([session] {
    pthread_setname_np(pthread_self(), "lsp-kill");
    session->kill_tree();
  });
  if (!started) session->kill_tree();  // no thread to spare: the kill runs here
}

void stop_all_servers(rpc::AppState& state) {
  auto all = state.lsp_sessions.with([](auto& t) { return std::exchange(t, {}); });
  std::vector<std::thread> kills;
  for (auto& [id, session] : all) {
    try {
      kills.emplace_back([session] { session->kill_tree(); });
    } catch (const std::system_error&) {
      session->kill_tree();
    }
  }
  for (auto& k : kills) k.join();
  all.clear();
}

}  // namespace ombrix::lsp
