// The page's first assets, decompressed ahead of their requests: the page itself, then
// every script and style sheet its markup names (the entry module its start script loads
// among them), in that order, on a thread of its own that starts with the front end, so
// the window's start does not wait for their decompression when the web view asks.
//
// `take` hands each one out once and waits for it when its turn has not come yet; a path
// that is not among them, or was taken already, answers nullopt and is decompressed by
// the caller as any other (nothing is kept for later pages or reloads). Thread-safe.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/core/app_record.h"

namespace ombrix::shell {

class StartAssets {
 public:
  explicit StartAssets(const AppRecord& app);
  ~StartAssets();  // waits for the thread (at most the rest of its decompression)
  StartAssets(const StartAssets&) = delete;
  StartAssets& operator=(const StartAssets&) = delete;

  // The decompressed body of `path` ("/index.html", "/assets/...") if it is one of the
  // start's assets not yet taken; nullopt when the caller must decompress it itself.
  std::optional<std::string> take(std::string_view path);

  // The assets the markup of `index_html` names: "/assets/..." scripts and style sheets.
  static std::vector<std::string> named_by(std::string_view index_html);

 private:
  enum class State { Waiting, Ready, Gone };
  struct Entry {
    State state = State::Waiting;
    std::string body;
  };

  void run();

  const AppRecord& app_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool listed_ = false;  // the page's markup has been read and `entries_` holds every path
  std::map<std::string, Entry, std::less<>> entries_;
  std::thread thread_;
};

}  // namespace ombrix::shell
