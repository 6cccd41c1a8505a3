// The two shared state records of the back end. Every table has its own lock, held for one
// lookup, insertion or removal; no code holds two table locks of one record at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/locked.h"
#include "common/wait_group.h"

namespace ombrix::bigfile {
class BigDoc;
class BigFilter;
}  // namespace ombrix::bigfile
namespace ombrix::platform {
class FileWatcher;
}
namespace ombrix::pty {
class PtySession;
}
namespace ombrix::lsp {
class LspSession;
}
namespace ombrix::http {
class CurlProcess;
}
namespace ombrix::platform {
class FileClipboard;
}

namespace ombrix::rpc {

using Id = std::uint32_t;

struct WatcherSlot {
  std::shared_ptr<platform::FileWatcher> watcher;
  std::vector<std::string> paths;  // in the order they were given
};

using PtyTable = Locked<std::unordered_map<Id, std::shared_ptr<pty::PtySession>>>;

// The unsent rest of a text file, kept for the page that read the file's head.
struct HeldRest {
  std::string text;
  std::uint64_t owner = 0;  // the page (rpc::CallerId) that may fetch it
  std::chrono::steady_clock::time_point held_at = std::chrono::steady_clock::now();
};

// A page fetches a rest as soon as the head arrives; one left longer than this is given up
// on, so that a page that never fetches cannot keep files' texts in memory for good.
inline constexpr std::chrono::seconds kRestLifetime{60};

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // Releases the tables in field order (members would otherwise go in reverse).
  ~AppState();

  Locked<std::unordered_map<Id, std::shared_ptr<bigfile::BigDoc>>> big_docs;
  Locked<std::unordered_map<Id, std::shared_ptr<std::atomic<bool>>>> searches;
  Locked<std::optional<WatcherSlot>> file_watcher;
  Locked<std::unordered_map<Id, HeldRest>> pending_rests;
  Locked<std::unordered_map<Id, std::shared_ptr<bigfile::BigFilter>>> big_filters;
  std::shared_ptr<PtyTable> pty_sessions = std::make_shared<PtyTable>();
  Locked<std::unordered_map<Id, std::shared_ptr<lsp::LspSession>>> lsp_sessions;
  // The language servers' reader threads, which use the page's event sink and the table above
  // until their server's end is told: the teardown waits for them.
  std::shared_ptr<WaitGroup> lsp_threads = std::make_shared<WaitGroup>();
  // The file list of copy, cut and paste: the desktop's in the native window, else in memory.
  Locked<std::shared_ptr<platform::FileClipboard>> file_clipboard;
  std::atomic<Id> next_pty_id{0};
  std::atomic<Id> next_lsp_id{0};
  std::atomic<Id> next_big_doc_id{0};
  std::atomic<Id> next_rest_token{0};

  // Ids that start at 1: terminals, language servers, large documents.
  Id take_pty_id() { return next_pty_id.fetch_add(1) + 1; }
  Id take_lsp_id() { return next_lsp_id.fetch_add(1) + 1; }
  Id take_big_doc_id() { return next_big_doc_id.fetch_add(1) + 1; }
  // A held text rest takes the counter's value before the increment. Taken just before a
  // rest is stored, it also gives up on the rests held longer than kRestLifetime.
  Id take_rest_token();
  // The program's file clipboard: the one the shell installed, else a memory one made on
  // first use.
  std::shared_ptr<platform::FileClipboard> clipboard();
  // A page went away: the rests it never fetched are freed (nothing else could fetch them).
  void drop_rests_of(std::uint64_t owner);
  // Frees the rests held since before `now - kRestLifetime`; answers how many went.
  std::size_t drop_expired_rests(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
};

struct HttpState {
  Locked<std::unordered_map<Id, std::shared_ptr<http::CurlProcess>>> running_requests;
  Locked<std::unordered_set<Id>> cancelled_requests;
  // The ids whose send runs; a cancel of any other id is passed over, so that it cannot
  // cancel a later send that reuses the id.
  Locked<std::unordered_set<Id>> active_requests;
};

}  // namespace ombrix::rpc
