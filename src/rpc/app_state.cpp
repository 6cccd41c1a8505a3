#include "rpc/app_state.h"

#include <chrono>
#include <utility>

#include "platform/file_clipboard.h"

namespace ombrix::rpc {

void AppState::drop_rests_of(std::uint64_t owner) {
  if (owner == 0) return;
  pending_rests.with([&](auto& table) { std::erase_if(table, [&](const auto& entry) { return entry.second.owner == owner; }); });
}

std::shared_ptr<platform::FileClipboard> AppState::clipboard() {
  return file_clipboard.with([](std::shared_ptr<platform::FileClipboard>& c) {
    if (!c) c = std::make_shared<platform::MemoryClipboard>();
    return c;
  });
}

Id AppState::take_rest_token() {
  drop_expired_rests();
  return next_rest_token.fetch_add(1);
}

std::size_t AppState::drop_expired_rests(std::chrono::steady_clock::time_point now) {
  return pending_rests.with([&](auto& table) {
    return std::erase_if(table, [&](const auto& entry) { return now - entry.second.held_at > kRestLifetime; });
  });
}

AppState::~AppState() {
  big_docs.with([](auto& t) { t.clear(); });
  searches.with([](auto& t) { t.clear(); });
  file_watcher.with([](auto& slot) { slot.reset(); });
  pending_rests.with([](auto& t) { t.clear(); });
  big_filters.with([](auto& t) { t.clear(); });
  // Terminals leave their table before they are released, so that each ends its threads
  // now, while the page's event sink still stands, whoever else holds the table.
  auto terminals = pty_sessions->with([](auto& t) { return std::exchange(t, {}); });
  terminals.clear();
  pty_sessions.reset();
  // Language servers leave their table before they are released (a released server is
  // killed); their readers then tell each end while the page's event sink still stands.
  auto servers = lsp_sessions.with([](auto& t) { return std::exchange(t, {}); });
  servers.clear();
  lsp_threads->wait_idle(std::chrono::seconds(5));
}

}  // namespace ombrix::rpc
