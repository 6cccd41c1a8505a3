/*
 * A worker thread and the callers of `take` meet in `entries_`, guarded by `mutex_` and signalled
 * through `changed_`. The worker stores the page's body, adds a Waiting entry for each path its
 * markup names and sets `listed_`, then decompresses those paths one by one. `take` waits for
 * `listed_` first, because until then a missing path proves nothing, and after that for its own
 * entry.
 */
#include "shell/core/start_assets.h"

#include "shell/core/asset_server.h"

namespace ombrix::shell {

namespace {
constexpr std::string_view kIndex = "/index.html";
}

// The thread may enter `run` before this constructor ends; `thread_` is declared last, so the
// mutex, the condition and the map already exist.
StartAssets::StartAssets(const AppRecord& app) : app_(app), thread_([this] { run(); }) {}

StartAssets::~StartAssets() {
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> StartAssets::named_by(std::string_view html) {
  std::vector<std::string> paths;
  // Attribute values as the built page writes them: "./assets/NAME.js" or ".css".
  constexpr std::string_view kStart = "\"./assets/";
  for (std::size_t at = html.find(kStart); at != std::string_view::npos; at = html.find(kStart, at + 1)) {
    // Skips the quote and the dot, so "./assets/a.js" becomes "/assets/a.js".
    const std::size_t begin = at + 2;  // from "/assets/"
    const std::size_t end = html.find('"', begin);
    if (end == std::string_view::npos) break;
    std::string_view path = html.substr(begin, end - begin);
    if (!path.ends_with(".js") && !path.ends_with(".css")) continue;
    std::string owned(path);
    bool seen = false;
    for (const auto& p : paths) seen = seen || p == owned;
    if (!seen) paths.push_back(std::move(owned));
  }
  return paths;
}

void StartAssets::run() {
  auto decompressed = [this](std::string_view path) -> std::optional<std::string> {
    const EmbeddedAsset* asset = find_asset(app_, path);
    if (!asset) return std::nullopt;
    auto body = decompress_asset(*asset);
    if (!body) return std::nullopt;
    return std::move(body).value();
  };
  auto ready = [this](const std::string& path, std::optional<std::string> body) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || it->second.state != State::Waiting) return;
    // A body that could not be decompressed is left to the caller, which reports it.
    it->second.state = body ? State::Ready : State::Gone;
    if (body) it->second.body = std::move(*body);
    changed_.notify_all();
  };

  auto index = decompressed(kIndex);
  std::vector<std::string> paths = index ? named_by(*index) : std::vector<std::string>{};
  {
    std::lock_guard lock(mutex_);
    if (index) entries_[std::string(kIndex)] = Entry{State::Ready, std::move(*index)};
    for (const auto& p : paths) entries_.try_emplace(p);
    // Set even when the page could not be decompressed and no path is known; otherwise `take`
    // would wait for ever.
    listed_ = true;
    changed_.notify_all();
  }
  for (const auto& p : paths) ready(p, decompressed(p));
}

std::optional<std::string> StartAssets::take(std::string_view path) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return listed_; });
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  // `it` survives the wait because map nodes do not move and no entry is erased. Of two callers
  // waiting for one path, the second finds it Gone.
  changed_.wait(lock, [&] { return it->second.state != State::Waiting; });
  if (it->second.state != State::Ready) return std::nullopt;
  it->second.state = State::Gone;
  return std::move(it->second.body);
}

}  // namespace ombrix::shell
