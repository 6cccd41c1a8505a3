// A recursive file-system change watcher with debouncing, on inotify. A folder is watched
// with everything below it (one inotify watch per folder), a file through its folder, so
// that a file replaced by a rename stays watched. Changes are collected per path and
// handed over in batches: a path goes out once its first change not yet handed over is
// `debounce` old, so a burst of writes gives few batches and a file written without pause
// still shows up. What kind of change it was is not kept.
//
// Threads: one reads the notifications and adds the watches of sub-folders (those below a
// root are added there, not by `watch`, so that a large tree does not hold up the caller);
// one debounces and calls the handler. The handler must not destroy the watcher.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace ombrix::platform {

// One delivery: the settled changed paths (each once), or errors met while watching.
struct WatchBatch {
  std::vector<std::string> paths;
  std::vector<std::string> errors;
};

struct WatcherOptions {
  std::chrono::milliseconds debounce{300};
  // The most inotify watches this watcher adds, below the system's own limit; reaching
  // either gives kWatchLimitText.
  std::size_t max_watches = std::numeric_limits<std::size_t>::max();
};

inline constexpr const char* kNotFileOrFolderText = "Input watch path is neither a file nor a directory.";
inline constexpr const char* kWatchLimitText =
    "the system's limit on watched folders is reached; raise fs.inotify.max_user_watches to watch this folder";
inline constexpr const char* kWatchersLimitText =
    "too many folder watchers are running; raise fs.inotify.max_user_instances";
inline constexpr const char* kOverflowText = "too many changes at once; some were not seen";

class FileWatcher {
 public:
  using Handler = std::function<void(WatchBatch)>;

  // Starts both threads; fails with kWatchersLimitText or the system's text.
  static Result<std::shared_ptr<FileWatcher>> start(Handler handler, WatcherOptions options = {});
  ~FileWatcher();  // stops both threads; no handler call runs after it returns
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches `path` (taken as given, relative to the current folder when relative): it must
  // be an existing file or folder, else kNotFileOrFolderText. Its own watch is in place when
  // this answers; the folders below follow on the watcher's thread. Reaching the watch limit
  // below a root is reported as an error delivery with kWatchLimitText.
  Status watch(const std::string& path);

  // Waits until the sub-folders of every root and every new folder seen so far are watched;
  // false when `timeout` passed first.
  bool wait_scanned(std::chrono::milliseconds timeout);

  struct State;

 private:
  explicit FileWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ombrix::platform
