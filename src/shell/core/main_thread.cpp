#include "shell/core/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "rpc/panic.h"

namespace ombrix::shell {
namespace {

// Process-wide by nature, like the main context itself.
std::atomic<std::thread::id>& main_id() {
  static std::atomic<std::thread::id> id{};
  return id;
}

struct Job {
  std::function<void()> fn;
};

gboolean run_job(gpointer data) {
  contain([&] { static_cast<Job*>(data)->fn(); });
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

void contain_current_exception() noexcept { rpc::panic_from_current_exception(); }

void mark_main_thread() { main_id().store(std::this_thread::get_id()); }

bool on_main_thread() { return main_id().load() == std::this_thread::get_id(); }

void post_main(std::function<void()> fn) {
  // An idle source rather than g_main_context_invoke: invoke would run the job at once on
  // a thread that can acquire the context, which after the loop has ended is any thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job, new Job{std::move(fn)}, free_job);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void run_on_main(std::function<void()> fn) {
  if (on_main_thread()) {
    contain([&] { fn(); });
  } else {
    post_main(std::move(fn));
  }
}

}  // namespace ombrix::shell
