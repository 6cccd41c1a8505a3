#include "pty/terminal_output.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace ombrix::pty {

TerminalOutput::TerminalOutput(rpc::EventSink& events)
    : events_(&events), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_) throw std::runtime_error("cannot create the terminal's wake-up signal");
}

void TerminalOutput::emit(std::string name, Json payload) {
  std::lock_guard<std::mutex> guard(outlet_mutex_);
  if (!events_) return;
  try {
    events_->emit(std::move(name), std::move(payload));
  } catch (...) {
    // A page that went away takes nothing; the terminal goes on.
  }
}

void TerminalOutput::close() {
  std::lock_guard<std::mutex> guard(outlet_mutex_);
  events_ = nullptr;
}

bool TerminalOutput::wait_for_room() { return window_.wait_for_room() == OutputWindow::Room::Free; }

void TerminalOutput::emit_data(rpc::Id id, std::string text) {
  const std::size_t size = text.size();
  Json payload = Json::object();
  payload["id"] = id;
  payload["data"] = std::move(text);
  // Counted before it goes: the page may take it before `emit` returns.
  window_.sent(size);
  emit("pty:data", std::move(payload));
}

void TerminalOutput::wake() {
  // The counter only ever grows: once written, every later poll sees it readable.
  std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

void TerminalOutput::stop() {
  window_.stop();
  wake();
}

void TerminalOutput::finish() {
  window_.lift();
  wake();
}

void TerminalOutput::reader_ended() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    reader_ended_ = true;
  }
  changed_.notify_all();
}

bool TerminalOutput::wait_reader_ended(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return reader_ended_; });
}

}  // namespace ombrix::pty
