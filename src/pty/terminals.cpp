/*
 * Carries a terminal from its start to its end. start_terminal checks the request, spawns the
 * child, puts the session into the shared table and then starts watch_exit on a detached thread;
 * the other calls reach the session through the table by id. Whoever moves a session out of the
 * table handles its end, so a kill and a natural exit cannot both do so. Removal closes the outlet
 * at once, except in watch_exit, which has one last event to send.
 */
#include "pty/terminals.h"

#include <pthread.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/detached.h"
#include "pty/session.h"

namespace ombrix::pty {
namespace {

using namespace std::chrono_literals;

constexpr auto kExitPoll = 150ms;
// After the child has ended: time for the output it wrote last to arrive.
constexpr auto kExitSettle = 120ms;
// Bounds the wait for the reader, so that one that does not finish cannot hold back the exit
// event.
constexpr auto kFinishWait = 500ms;

using Table = rpc::PtyTable;

// The returned pointer keeps the session alive for the caller even if another thread takes it out
// of the table meanwhile.
std::shared_ptr<PtySession> find_session(Table& table, rpc::Id id) {
  return table.with([&](auto& t) -> std::shared_ptr<PtySession> {
    auto it = t.find(id);
    return it == t.end() ? nullptr : it->second;
  });
}

// Takes the terminal out of the table and closes its outlet at once: nothing of it reaches
// the page after this, whoever ends up releasing it.
std::shared_ptr<PtySession> take_session(Table& table, rpc::Id id, const TerminalOutput* only = nullptr) {
  return table.with([&](auto& t) -> std::shared_ptr<PtySession> {
    auto it = t.find(id);
    // With `only` given, a different session found under the same id is left alone.
    if (it == t.end() || (only && it->second->output().get() != only)) return nullptr;
    std::shared_ptr<PtySession> session = std::move(it->second);
    t.erase(it);
    session->output()->close();
    return session;
  });
}

void end_tree(std::shared_ptr<PtySession> session) {
  session->kill_tree();
  session.reset();
}

void watch_exit(std::shared_ptr<Table> table, rpc::Id id, std::shared_ptr<TerminalOutput> output) {
  pthread_setname_np(pthread_self(), "pty-exit");
  // The output's address tells this watcher's session from another one stored under the same id.
  const TerminalOutput* mine = output.get();
  for (;;) {
    std::this_thread::sleep_for(kExitPoll);
    bool gone = false;
    std::optional<std::uint32_t> code;
    table->with([&](auto& t) {
      auto it = t.find(id);
      if (it == t.end() || it->second->output().get() != mine) {
        gone = true;
        return;
      }
      code = it->second->exit_code();
    });
    if (gone) return;
    if (!code) continue;

    std::this_thread::sleep_for(kExitSettle);
    // What the child wrote before it ended reaches the page before its end does.
    output->finish();
    // The result is not needed: the end is reported either way. With a poll of 150 ms, 120 ms to
    // settle and up to 500 ms here, the set waits delay "pty:exit" by at most about 770 ms.
    output->wait_reader_ended(kFinishWait);
    Json payload = Json::object();
    payload["id"] = id;
    payload["code"] = *code;
    // Out of the table before the page hears of the end, so a write that follows the
    // "pty:exit" event is refused; the outlet closes only after the event has gone out.
    std::shared_ptr<PtySession> session = table->with([&](auto& t) -> std::shared_ptr<PtySession> {
      auto it = t.find(id);
      // Looked up again because a kill may have taken the session during the waits above.
      if (it == t.end() || it->second->output().get() != mine) return nullptr;
      // Moved out by hand rather than with take_session, which would close the outlet and drop the
      // exit event.
      std::shared_ptr<PtySession> taken = std::move(it->second);
      t.erase(it);
      return taken;
    });
    if (!session) return;  // killed meanwhile: a kill tells no end
    output->emit("pty:exit", std::move(payload));
    session->output()->close();
    return;
  }
}

}  // namespace

Result<rpc::Id> start_terminal(rpc::AppState& state, rpc::EventSink& events, const StartRequest& request) {
  // A relative folder would count from wherever the program itself was started.
  if (!request.cwd.empty() && request.cwd.front() != '/')
    return make_error(request.cwd + " is not an absolute path");
  std::error_code ec;
  // With an error code the check does not throw: a path that cannot be examined counts as no
  // folder. An empty one passes the test above and fails here.
  if (!std::filesystem::is_directory(request.cwd, ec)) return make_error(request.cwd + " is not a folder");
  auto plan = plan_start(request);
  if (!plan) return plan.error();

  auto terminal = platform::PseudoTerminal::open(plan->size);
  if (!terminal) return terminal.error();
  platform::ProcessSpec spec;
  // plan_start succeeds only with at least one entry in argv, so front() and begin() + 1 are
  // valid.
  spec.program = plan->argv.front();
  spec.args.assign(plan->argv.begin() + 1, plan->argv.end());
  spec.cwd = request.cwd;
  spec.env = plan->env;
  auto child = terminal->spawn(std::move(spec));
  if (!child) return make_error("could not start " + plan->label + ": " + child.message());

  const rpc::Id id = state.take_pty_id();
  auto started = PtySession::start(id, terminal->take_master(), std::move(child).value(), events);
  if (!started) return started.error();
  std::shared_ptr<PtySession> session = std::move(started).value();
  // Taken now because `session` is moved into the table below and is null afterwards.
  std::shared_ptr<TerminalOutput> output = session->output();

  std::shared_ptr<Table> table = state.pty_sessions;
  std::shared_ptr<PtySession> replaced = table->with([&](auto& t) {
    std::shared_ptr<PtySession>& slot = t[id];
    std::shared_ptr<PtySession> old = std::exchange(slot, std::move(session));
    if (old) old->output()->close();
    return old;
  });
  // An old session is released here, outside `with`, so its cleanup does not run while the table
  // is in use.
  replaced.reset();

  // Started after the session is in the table: a watcher that does not find its session there
  // takes it for gone and ends.
  Status watcher = common::start_detached([table, id, output] { watch_exit(table, id, output); });
  if (!watcher) {
    // A kill may already have taken the session; then there is nothing left to end here.
    if (auto s = take_session(*table, id, output.get())) end_tree(std::move(s));
    return make_error("cannot start the terminal's exit watcher: " + watcher.message());
  }
  return id;
}

Status write_terminal(rpc::AppState& state, rpc::Id id, std::string data) {
  auto session = find_session(*state.pty_sessions, id);
  if (!session || !session->write(std::move(data))) return make_error(std::string(kEndedText));
  return {};
}

Status resize_terminal(rpc::AppState& state, rpc::Id id, std::uint16_t cols, std::uint16_t rows) {
  auto session = find_session(*state.pty_sessions, id);
  if (!session) return make_error(std::string(kEndedText));
  return session->resize(clamp_size(cols, rows));
}

void output_shown(rpc::AppState& state, rpc::Id id, std::uint32_t count) {
  if (auto session = find_session(*state.pty_sessions, id)) session->output()->shown(count);
}

void kill_terminal(rpc::AppState& state, rpc::Id id) {
  std::shared_ptr<PtySession> session = take_session(*state.pty_sessions, id);
  if (!session) return;
  // The lambda holds a copy, so if no thread can be started `session` is still set and the tree is
  // ended on this thread.
  if (!common::start_detached([session] { end_tree(session); })) end_tree(std::move(session));
}

void kill_all_terminals(rpc::AppState& state) {
  auto sessions = state.pty_sessions->with([](auto& t) {
    // The table is emptied and the outlets are closed in one step; the slow kills follow outside
    // it.
    auto all = std::exchange(t, {});
    for (auto& [id, session] : all) session->output()->close();
    return all;
  });
  std::vector<std::thread> kills;
  for (auto& [id, session] : sessions) {
    try {
      // The thread gets its own copy, so the entry is still there for the fallback when the thread
      // cannot be created.
      kills.emplace_back(end_tree, session);
    } catch (const std::system_error&) {
      end_tree(std::move(session));
    }
  }
  // Each thread must be joined before `kills` goes away, since destroying a joinable std::thread
  // terminates the program.
  for (auto& k : kills) k.join();
}

}  // namespace ombrix::pty
