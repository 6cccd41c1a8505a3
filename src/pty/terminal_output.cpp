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

bool TerminalOutput::take_slot() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return unshown_ < kOutputWindow || stop_ || finish_; });
  if (stop_) return false;
  ++unshown_;
  return true;
}

void TerminalOutput::shown(std::uint32_t count) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    unshown_ = count >= unshown_ ? 0 : unshown_ - count;
  }
  changed_.notify_all();
}

void TerminalOutput::wake() {
  // The counter only ever grows: once written, every later poll sees it readable.
  std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

void TerminalOutput::stop() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  wake();
}

void TerminalOutput::finish() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    finish_ = true;
  }
  changed_.notify_all();
  wake();
}

bool TerminalOutput::stopping() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stop_;
}

bool TerminalOutput::finishing() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return finish_;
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
