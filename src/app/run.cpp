#include "app/run.h"

#include <glib-unix.h>
#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <variant>

#include "app/app_context.h"
#include "app/command_list.h"
#include "app/launch_paths.h"
#include "app/setup.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "rpc/blocking_pool.h"
#include "rpc/command_context.h"
#include "rpc/command_table.h"
#include "rpc/dispatcher.h"
#include "shell/core/event_queue.h"
#include "shell/core/main_thread.h"
#include "shell/core/shell_core.h"
#include "shell/core/test_commands.h"

namespace ombrix::app {
namespace {

constexpr std::size_t kContextStack = std::size_t{8} << 20;

void print_error(const std::string& text) {
  std::fprintf(stderr, "ombrix: %s\n", text.c_str());
  std::fflush(stderr);
}

Result<std::uint16_t> parse_port(std::string_view text) {
  std::uint32_t value = 0;
  if (text.empty() || text.size() > 5) return make_error("--port needs a number from 0 to 65535, not \"" + std::string(text) + "\"");
  for (char c : text) {
    if (c < '0' || c > '9') return make_error("--port needs a number from 0 to 65535, not \"" + std::string(text) + "\"");
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 65535) return make_error("--port needs a number from 0 to 65535, not \"" + std::string(text) + "\"");
  return static_cast<std::uint16_t>(value);
}

struct ContextJob {
  std::optional<Result<shell::AppRecord>> context;
  std::string fatal;  // what the builder threw, if it did
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context.emplace(build_app_record());
  } catch (const std::exception& e) {
    job->fatal = e.what();
  } catch (...) {
    job->fatal = "unknown failure";
  }
  return nullptr;
}

// The application context is built on a thread of its own with an 8 MiB stack while the
// main thread waits. Answers the exit code on failure.
std::variant<shell::AppRecord, int> build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    print_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    return 1;
  }
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  std::string failure = job.fatal;
  if (failure.empty() && job.context && !*job.context) failure = job.context->message();
  if (!failure.empty() || !job.context) {
    print_error("the generated application context failed during its creation: " + failure);
    return 101;
  }
  return std::move(*job.context).value();
}

}  // namespace

Result<RunOptions> parse_command_line(int argc, char** argv) {
  RunOptions options;
  options.args.push_back(argc > 0 && argv[0] ? argv[0] : "ombrix");
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--test-hooks") {
      options.test_hooks = true;
    } else if (arg == "--port") {
      if (i + 1 >= argc) return make_error("--port needs a number from 0 to 65535");
      auto port = parse_port(argv[++i]);
      if (!port) return port.error();
      options.port = *port;
    } else if (arg.starts_with("--port=")) {
      auto port = parse_port(arg.substr(7));
      if (!port) return port.error();
      options.port = *port;
    } else if (arg.starts_with("-")) {
      // A mistyped option would otherwise be passed over in silence (or, spelled as a file,
      // opened as one).
      return make_error("unknown option \"" + std::string(arg) + "\"");
    } else {
      options.args.emplace_back(arg);
    }
  }
  // The native window takes --test-hooks too (the smoke test's control channel).
  if (!options.serve && options.port) return make_error("--port belongs to --serve");
  return options;
}

int run(const RunOptions& options, const shell::FrontEndFactory& make_front_end) {
  shell::mark_main_thread();
  // A child or a page that went away must not end the program through a broken pipe.
  std::signal(SIGPIPE, SIG_IGN);

  const platform::Folders folders = platform::folders_from_environment();
  const rpc::Launch launch{options.args, platform::current_folder()};

  // Before anything else: a later start hands its arguments over and ends.
  std::string running_answer;
  auto acquired = platform::SingleInstance::acquire(folders.roaming.string(), launch.args, launch.cwd, &running_answer);
  if (!acquired) {
    print_error("running the application failed: " + acquired.message());
    return 1;
  }
  std::unique_ptr<platform::SingleInstance> instance = std::move(acquired).value();
  if (!instance) {
    // What the running instance said: its address in the browser mode, where a later
    // `ombrix --serve` would otherwise leave the user with nothing to open.
    if (!running_answer.empty()) std::printf("%s\n", running_answer.c_str());
    std::fflush(stdout);
    return 0;
  }

  auto state = std::make_unique<rpc::AppState>();
  auto http = std::make_shared<rpc::HttpState>();
  shell::EventQueue events;
  auto pool = std::make_unique<rpc::BlockingPool>();

  auto built = build_context_on_thread();
  if (std::holds_alternative<int>(built)) return std::get<int>(built);
  const shell::AppRecord context = std::move(std::get<shell::AppRecord>(built));

  const rpc::CommandTable table = [&] {
    rpc::CommandTable t = build_command_table();
    if (options.test_hooks) shell::register_test_commands(t);
    return t;
  }();
  rpc::CommandContext ctx{*state, http, events, *pool, folders, launch};
  rpc::Dispatcher dispatcher(table, ctx);
  shell::ShellCore core(context, dispatcher, events);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int exit_code = 0;
  const std::function<void(int)> quit = [loop, &exit_code](int code) {
    exit_code = code;
    g_main_loop_quit(loop);
  };
  auto made = make_front_end(shell::FrontEndEnv{core, context, quit});
  if (!made) {
    print_error(made.message());
    g_main_loop_unref(loop);
    return 1;
  }
  std::unique_ptr<shell::FrontEnd> front = std::move(made).value();
  if (auto clipboard = front->file_clipboard()) state->file_clipboard.with([&](auto& held) { held = std::move(clipboard); });
  core.set_operations(front.get());
  // Ctrl+C or a termination request in a terminal ends the run the normal way, so that the
  // state is still torn down (working copies and watchers cleaned up). Installed before the
  // front end announces itself, so a request right after its address line is not fatal.
  struct Stop {
    std::function<void(int)> quit;
    int signal;
  };
  std::vector<guint> signal_sources;
  for (int signo : {SIGINT, SIGTERM}) {
    signal_sources.push_back(g_unix_signal_add_full(
        G_PRIORITY_HIGH, signo,
        [](gpointer data) -> gboolean {
          auto* stop = static_cast<Stop*>(data);
          stop->quit(128 + stop->signal);
          return G_SOURCE_CONTINUE;
        },
        new Stop{quit, signo}, [](gpointer data) { delete static_cast<Stop*>(data); }));
  }

  if (auto started = front->start(); !started) {
    print_error("running the application failed: " + started.message());
    for (guint id : signal_sources) g_source_remove(id);
    g_main_loop_unref(loop);
    return 1;
  }

  // The setup hook runs once, when the loop starts, before any page message is handled.
  struct Setup {
    const platform::Folders* folders;
  };
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        shell::contain([&] { setup_app(*static_cast<Setup*>(data)->folders); });
        return G_SOURCE_REMOVE;
      },
      new Setup{&folders}, [](gpointer data) { delete static_cast<Setup*>(data); });

  // Text rests that no page fetched in time are freed while the program runs, not only when
  // the next one is held.
  const guint rest_sweep = g_timeout_add_seconds(
      static_cast<guint>(rpc::kRestLifetime.count() / 4),
      [](gpointer data) -> gboolean {
        shell::contain([&] { static_cast<rpc::AppState*>(data)->drop_expired_rests(); });
        return G_SOURCE_CONTINUE;
      },
      state.get());

  shell::FrontEnd* window = front.get();
  instance->listen(
      [&events, window](platform::SecondStart start) {
        shell::contain(
            [&] { on_second_instance(events, start.args, start.cwd, [window] { window->raise_window(); }); });
      },
      front->later_start_line());

  g_main_loop_run(loop);
  g_source_remove(rest_sweep);
  for (guint id : signal_sources) g_source_remove(id);
  // A second Ctrl+C during the teardown below ends the process at once.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  g_main_loop_unref(loop);

  // A later start from now on becomes a new instance instead of talking to this one.
  instance.reset();
  front.reset();
  // Bodies still running finish (a save in flight must not be cut off); their answers
  // have nowhere to go. One that blocks on the network for good must not keep a closed
  // program alive: after a grace period the process ends without the teardown.
  if (!pool->wait_until_idle(std::chrono::seconds(30))) {
    std::fflush(nullptr);
    std::_Exit(exit_code);
  }
  pool.reset();
  // Releases the tables in field order, so that working copies and watchers are cleaned up.
  state.reset();
  return exit_code;
}

}  // namespace ombrix::app
