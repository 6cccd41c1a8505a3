#include "platform/watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/paths.h"

namespace ombrix::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Folders found while walking a tree are entered only as folders, never through a link.
constexpr std::uint32_t kBelowRoot = IN_ONLYDIR | IN_DONT_FOLLOW;

std::string join(const std::string& dir, std::string_view name) {
  if (name.empty()) return dir;
  if (dir.empty()) return std::string(name);
  if (!dir.empty() && dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// "a/b/" is watched as "a/b", so that names join with one separator; "/" stays.
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// One inotify watch: a folder, and whether the folders below it are watched too. A file
// root is a non-recursive watch of its folder that passes only the file's name.
struct Watch {
  std::string dir;  // as names are joined to it: "" for the current folder of a relative file
  bool recursive = false;
  std::vector<std::string> only;  // empty: every name
};

struct ScanJob {
  std::string dir;
  bool report = false;  // a new folder: what it already holds counts as changed
};

}  // namespace

struct FileWatcher::State {
  Handler handler;
  WatcherOptions options;
  int inotify_fd = -1;
  int wake_fd = -1;  // an eventfd that stops or wakes the reader

  // The watches and the folders waiting to be walked; the reader and `watch` share them.
  std::mutex watch_lock;
  std::unordered_map<int, Watch> watches;
  std::deque<ScanJob> scans;
  bool scanning = false;
  bool limit_reported = false;
  std::condition_variable scanned;

  // The paths not yet handed over, each with the time of its first change since.
  std::mutex pending_lock;
  std::condition_variable pending_changed;
  std::unordered_map<std::string, Clock::time_point> pending;
  std::vector<std::string> errors;
  bool stopping = false;

  std::thread reader;
  std::thread debouncer;

  ~State() {
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void wake_reader() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }

  void changed(std::string path) {
    std::lock_guard lock(pending_lock);
    pending.try_emplace(std::move(path), Clock::now());
    pending_changed.notify_one();
  }

  void error(std::string text) {
    std::lock_guard lock(pending_lock);
    errors.push_back(std::move(text));
    pending_changed.notify_one();
  }

  // Adds (or widens) the watch of the folder `dir`, shown as `shown`; 0 or the error number.
  // Holds `watch_lock`.
  int add_watch_locked(const std::string& dir, std::uint32_t extra, bool recursive, const std::string& only,
                       const std::string* shown = nullptr) {
    if (watches.size() >= options.max_watches) return ENOSPC;
    int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), kEvents | extra);
    if (wd < 0) return errno;
    auto [it, added] = watches.try_emplace(wd);
    Watch& w = it->second;
    if (added) {
      w.recursive = recursive;
      if (!only.empty()) w.only.push_back(only);
    } else {
      // The same folder reached again (another root, or moved inside the tree): the newest
      // name is where it is now, and the widest filter wins.
      w.recursive = w.recursive || recursive;
      if (only.empty() || w.only.empty()) w.only.clear();
      else w.only.push_back(only);
    }
    w.dir = shown ? *shown : dir;
    return 0;
  }

  static std::string add_error_text(int e) {
    if (e == ENOSPC) return kWatchLimitText;
    return os_error_text(e);
  }

  // Watches the folders directly below `job.dir` and queues them in turn; with `report`,
  // every entry counts as changed (it may have appeared before the watch did).
  void scan(const ScanJob& job) {
    DIR* d = ::opendir(job.dir.c_str());
    if (!d) return;  // gone or unreadable: nothing below it to watch
    while (dirent* entry = ::readdir(d)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = join(job.dir, name);
      if (job.report) changed(path);
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_dir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (!is_dir) continue;
      std::lock_guard lock(watch_lock);
      if (limit_reported) break;
      int e = add_watch_locked(path, kBelowRoot, true, "");
      if (e == ENOSPC) {
        // The rest of the tree cannot be watched; say so once instead of failing quietly.
        limit_reported = true;
        scans.clear();
        error(join(job.dir, "") + ": " + kWatchLimitText);
        break;
      }
      if (e == 0) scans.push_back({path, job.report});
    }
    ::closedir(d);
  }

  // Walks queued folders, a few at a time so that notifications keep being read.
  bool scan_some() {
    for (int i = 0; i < 64; ++i) {
      ScanJob job;
      {
        std::lock_guard lock(watch_lock);
        if (scans.empty()) {
          scanning = false;
          scanned.notify_all();
          return false;
        }
        job = std::move(scans.front());
        scans.pop_front();
        scanning = true;
      }
      scan(job);
    }
    return true;
  }

  void handle(const inotify_event& ev) {
    if (ev.mask & IN_Q_OVERFLOW) {
      error(kOverflowText);
      return;
    }
    std::string path;
    bool new_folder = false;
    {
      std::lock_guard lock(watch_lock);
      auto it = watches.find(ev.wd);
      if (it == watches.end()) return;
      if (ev.mask & IN_IGNORED) {
        watches.erase(it);
        return;
      }
      const Watch& w = it->second;
      std::string_view name = ev.len ? std::string_view(ev.name) : std::string_view();
      if (!w.only.empty()) {
        bool wanted = false;
        for (const auto& n : w.only) wanted = wanted || n == name;
        if (!wanted) return;
      }
      path = join(w.dir, name);
      new_folder = w.recursive && !name.empty() && (ev.mask & IN_ISDIR) && (ev.mask & (IN_CREATE | IN_MOVED_TO));
      if (new_folder && !limit_reported) {
        int e = add_watch_locked(path, kBelowRoot, true, "");
        if (e == ENOSPC) {
          limit_reported = true;
          error(path + ": " + kWatchLimitText);
        } else if (e == 0) {
          scans.push_back({path, true});
          scanning = true;
        }
      }
    }
    changed(std::move(path));
  }

  void read_loop() {
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      bool more = scan_some();
      pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      int n = ::poll(fds, 2, more ? 0 : -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(wake_fd, &count, sizeof count);
        std::lock_guard lock(pending_lock);
        if (stopping) return;
      }
      if (!(fds[0].revents & POLLIN)) continue;
      ssize_t len = ::read(inotify_fd, buffer, sizeof buffer);
      if (len <= 0) continue;
      for (char* p = buffer; p < buffer + len;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        handle(*ev);
        p += sizeof(inotify_event) + ev->len;
      }
    }
  }

  void debounce_loop() {
    const auto tick = std::max(std::chrono::milliseconds(1), options.debounce / 4);
    std::unique_lock lock(pending_lock);
    for (;;) {
      if (pending.empty() && errors.empty()) pending_changed.wait(lock, [&] { return stopping || !pending.empty() || !errors.empty(); });
      if (stopping) return;
      if (errors.empty()) pending_changed.wait_for(lock, tick, [&] { return stopping || !errors.empty(); });
      if (stopping) return;
      WatchBatch batch;
      batch.errors = std::exchange(errors, {});
      const auto now = Clock::now();
      for (auto it = pending.begin(); it != pending.end();) {
        if (now - it->second >= options.debounce) {
          batch.paths.push_back(it->first);
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
      if (batch.paths.empty() && batch.errors.empty()) continue;
      lock.unlock();
      if (!batch.errors.empty()) handler(WatchBatch{{}, std::move(batch.errors)});
      if (!batch.paths.empty()) handler(WatchBatch{std::move(batch.paths), {}});
      lock.lock();
    }
  }
};

FileWatcher::FileWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::shared_ptr<FileWatcher>> FileWatcher::start(Handler handler, WatcherOptions options) {
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  state->options = options;
  state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotify_fd < 0) return make_error(errno == EMFILE ? kWatchersLimitText : os_error_text(errno));
  state->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state->wake_fd < 0) return make_error(os_error_text(errno));
  State* s = state.get();
  s->reader = std::thread([s] { s->read_loop(); });
  s->debouncer = std::thread([s] { s->debounce_loop(); });
  return std::shared_ptr<FileWatcher>(new FileWatcher(std::move(state)));
}

FileWatcher::~FileWatcher() {
  {
    std::lock_guard lock(state_->pending_lock);
    state_->stopping = true;
    state_->pending_changed.notify_all();
  }
  state_->wake_reader();
  state_->reader.join();
  state_->debouncer.join();
}

Status FileWatcher::watch(const std::string& given) {
  std::string path = without_trailing_slash(given);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
    return make_error(kNotFileOrFolderText);
  State& s = *state_;
  std::lock_guard lock(s.watch_lock);
  if (S_ISDIR(st.st_mode)) {
    if (int e = s.add_watch_locked(path, IN_ONLYDIR, true, "")) return make_error(State::add_error_text(e));
    s.scans.push_back({path, false});
    s.scanning = true;
  } else {
    // Names in the file's folder join back to the file's own path text.
    std::string shown = parent_folder(path);
    std::string dir = shown.empty() ? "." : shown;
    if (int e = s.add_watch_locked(dir, IN_ONLYDIR, false, file_name(path), &shown))
      return make_error(State::add_error_text(e));
  }
  s.wake_reader();
  return {};
}

bool FileWatcher::wait_scanned(std::chrono::milliseconds timeout) {
  State& s = *state_;
  std::unique_lock lock(s.watch_lock);
  return s.scanned.wait_for(lock, timeout, [&] { return !s.scanning && s.scans.empty(); });
}

}  // namespace ombrix::platform
