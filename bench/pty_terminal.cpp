// Terminal output and keystroke echo, through the program's own commands and the shell's
// event queue up to the text that goes to the page.
//
//   bench_pty_terminal [MB]      (default 200)
//
// Output: `cat` of a generated text file in a terminal started by `pty_start`, timed until
// its last byte went out as a "pty:data" event and until it was in the text sent to the
// page (the page acknowledging every batch at once), beside the same `cat` under
// `script -q -c ... /dev/null` writing to /dev/null; the ratios are our rate over script's,
// each side the median of runs taken in turn, so that a busy machine slows both alike.
// Echo: single keystrokes to an interactive bash by `pty_write`, each timed until its echo
// leaves in a "pty:data" batch to the page; p50 and p99.
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/command_list.h"
#include "shell/core/event_queue.h"
#include "shell/core/main_thread.h"
#include "shell/core/page_link.h"
#include "support/command_harness.h"
#include "support/scratch.h"
#include "timing.h"

namespace {

using namespace ombrix;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The page: takes every batch as it comes, acknowledging the terminal's data events at once.
class Page : public shell::PageLink {
 public:
  std::function<void(const std::string&)> on_text;

 protected:
  void write(shell::OutMessage message) override {
    // Read as soon as it arrives, so nothing stays unread.
    received_ += 1 + message.parts.size();
    acknowledge(received_);
    if (on_text) on_text(message.text);
  }
  void drop(const std::string& reason) override {
    std::fprintf(stderr, "the shell gave up on the page: %s\n", reason.c_str());
    std::exit(1);
  }

 private:
  std::uint64_t received_ = 0;
};

// Forwards to the shell's queue and counts the text that went into "pty:data" events.
class CountingSink : public rpc::EventSink {
 public:
  explicit CountingSink(rpc::EventSink& next) : next_(next) {}
  void emit(std::string name, Json payload) override {
    std::size_t n = name == "pty:data" ? payload["data"].get_ref<const std::string&>().size() : 0;
    next_.emit(std::move(name), std::move(payload));
    if (n) {
      if ((bytes += n) == expected) emitted_at = Clock::now().time_since_epoch().count();
      ++events;
    }
  }
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> events{0};
  std::size_t expected = 0;
  // When the last byte went out as an event, in the clock's ticks.
  std::atomic<Clock::rep> emitted_at{0};

 private:
  rpc::EventSink& next_;
};

std::string make_text(std::size_t bytes) {
  const char* words[] = {"alpha", "beta", "gamma", "delta", "Zürich", "naïve", "東京", "café", "omega", "lorem"};
  std::string out;
  out.reserve(bytes + 128);
  std::uint64_t s = 42;
  while (out.size() < bytes) {
    int n = 4 + static_cast<int>((s = s * 6364136223846793005ULL + 1) >> 60);
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += words[((s = s * 6364136223846793005ULL + 1) >> 33) % 10];
    }
    out += '\n';
  }
  return out;
}

double script_seconds(const std::string& file) {
  std::string cmd = "script -q -c 'cat " + file + "' /dev/null > /dev/null";
  auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "script failed\n");
    std::exit(1);
  }
  return seconds_since(t0);
}

struct Bench {
  shell::EventQueue queue;
  CountingSink sink{queue};
  testing::CommandHarness h{app::build_command_table(), sink};
  std::shared_ptr<Page> page = std::make_shared<Page>();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);

  Bench() {
    queue.attach(page);
    queue.subscribe(page.get(), "pty:data");
    queue.subscribe(page.get(), "pty:exit");
  }
  ~Bench() { g_main_loop_unref(loop); }

  std::uint32_t start(Json args) {
    Json id = testing::json_of(h.call("pty_start", std::move(args)));
    if (!id.is_number_unsigned()) {
      std::fprintf(stderr, "pty_start failed: %s\n", id.dump().c_str());
      std::exit(1);
    }
    return id.get<std::uint32_t>();
  }
};

struct Ours {
  double to_events;  // the last byte emitted as a "pty:data" event
  double to_page;    // the last byte in the text sent to the page
};

// Until the last byte of the output has gone out; the end of the terminal comes 120 to
// 270 ms after cat's, by design, and is not counted.
Ours ours_seconds(Bench& b, const std::string& file, std::size_t expected) {
  b.sink.bytes = 0;
  b.sink.events = 0;
  b.sink.expected = expected;
  b.sink.emitted_at = 0;
  std::uint32_t id = 0;
  Clock::time_point done{};
  b.page->on_text = [&](const std::string& text) {
    std::size_t events = count_of(text, "{\"name\":\"pty:data\"");
    if (events) b.h.call("pty_ack", Json{{"id", id}, {"count", events}});
    if (done == Clock::time_point{} && b.sink.bytes >= expected) done = Clock::now();
    if (text.find("{\"name\":\"pty:exit\"") != std::string::npos) g_main_loop_quit(b.loop);
  };
  auto t0 = Clock::now();
  id = b.start(Json{{"cwd", "/"}, {"cols", 200}, {"rows", 50}, {"command", "cat " + file}});
  g_main_loop_run(b.loop);
  if (b.sink.bytes != expected) {
    std::fprintf(stderr, "the page got %zu bytes of %zu\n", b.sink.bytes.load(), expected);
    std::exit(1);
  }
  const Clock::time_point emitted{Clock::duration(b.sink.emitted_at.load())};
  return {std::chrono::duration<double>(emitted - t0).count(), std::chrono::duration<double>(done - t0).count()};
}

struct Echo {
  double p50_ms, p99_ms, max_ms;
  std::size_t samples;
};

Echo echo_latency(Bench& b, int keys) {
  std::uint32_t id = b.start(Json{{"cwd", "/"}, {"cols", 120}, {"rows", 40},
                                  {"shell", Json::array({"/bin/bash", "--norc", "--noprofile", "-i"})}});
  std::vector<double> ms;
  int sent = 0;
  char key = 'a';
  bool waiting = false;
  Clock::time_point t0;
  std::string seen;
  std::function<void()> send = [&] {
    key = static_cast<char>('a' + sent % 26);
    seen.clear();
    waiting = true;
    t0 = Clock::now();
    b.h.call("pty_write", Json{{"id", id}, {"data", std::string(1, key)}});
  };
  b.page->on_text = [&](const std::string& text) {
    std::size_t events = count_of(text, "{\"name\":\"pty:data\"");
    if (events) b.h.call("pty_ack", Json{{"id", id}, {"count", events}});
    if (!waiting) return;
    seen += text;
    if (seen.find(std::string("\"data\":\"") + key) == std::string::npos) return;
    waiting = false;
    if (sent >= 20) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (++sent % 60 == 0) b.h.call("pty_write", Json{{"id", id}, {"data", "\x15"}});  // Ctrl+U: an empty line again
    if (sent >= keys + 20) {
      g_main_loop_quit(b.loop);
      return;
    }
    // The next key after a short pause, as typing has.
    g_timeout_add(2, [](gpointer fn) -> gboolean { (*static_cast<std::function<void()>*>(fn))(); return G_SOURCE_REMOVE; },
                  &send);
  };
  // Let bash draw its prompt first.
  g_timeout_add(500, [](gpointer fn) -> gboolean { (*static_cast<std::function<void()>*>(fn))(); return G_SOURCE_REMOVE; },
                &send);
  g_main_loop_run(b.loop);
  b.h.call("pty_kill", Json{{"id", id}});
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  return {at(0.5), at(0.99), ms.back(), ms.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  shell::mark_main_thread();
  testing::ScratchDir dir;
  const std::string file = (dir / "output.txt").string();
  std::size_t expected = 0;  // the terminal writes every line feed as CR LF
  {
    std::string text = make_text(mb << 20);
    expected = text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  Bench b;
  constexpr int kRuns = 7;
  std::printf("terminal output: cat of %zu MB of text, median of %d alternating runs\n", mb, kRuns);
  std::vector<double> script_s, events_s, page_s;
  for (int run = 0; run < kRuns; ++run) {
    script_s.push_back(script_seconds(file));
    Ours ours = ours_seconds(b, file, expected);
    events_s.push_back(ours.to_events);
    page_s.push_back(ours.to_page);
  }
  const double script_m = bench::median(script_s), events_m = bench::median(events_s), page_m = bench::median(page_s);
  const double file_mb = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
  std::printf("  script -q -c cat        %7.3f s  %7.1f MB/s\n", script_m, file_mb / script_m);
  std::printf("  pty_start to events     %7.3f s  %7.1f MB/s  (%zu events)\n", events_m, file_mb / events_m,
              b.sink.events.load());
  std::printf("  pty_start to page text  %7.3f s  %7.1f MB/s\n", page_m, file_mb / page_m);
  const double ratio = script_m / events_m;
  std::printf("  ratio (ours / script rate)  %.2fx to the events (target >= 1.0x) %s, %.2fx to the page's text\n",
              ratio, ratio >= 1.0 ? "ok" : "UNDER", script_m / page_m);

  Echo echo = echo_latency(b, 1000);
  std::printf("keystroke echo: %zu keys to interactive bash\n", echo.samples);
  std::printf("  p50 %.3f ms  p99 %.3f ms  max %.3f ms  (target p99 <= 5 ms)\n", echo.p50_ms, echo.p99_ms, echo.max_ms);
  return 0;
}
