#include "platform/temp_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/paths.h"

namespace ombrix::platform {
namespace {

constexpr std::string_view kTempPrefix = ".ombrix-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempRandomLength = 6;
// A note holds one path; anything longer is no note of ours.
constexpr std::size_t kMaxNoteSize = 64 * 1024;

struct Journal {
  std::mutex mutex;
  std::string folder;  // empty while no journal is started
  std::string stem;    // "{pid}-{start time}-"
};

Journal& journal() {
  static Journal j;
  return j;
}

std::atomic<std::uint64_t> note_counter{0};

// The start time of a process in clock ticks after boot (field 22 of /proc/PID/stat), which
// tells a process from a later one that got the same id.
std::optional<std::string> start_time_of(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view text(buf, static_cast<std::size_t>(n));
  // The name in parentheses may hold anything: the fields count from after its last ')'.
  auto close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(close + 1);
  // Fields 3.. follow; the start time is field 22, the 20th after the parenthesis.
  for (int field = 3; field <= 22; ++field) {
    auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    auto end = rest.find(' ');
    std::string_view value = rest.substr(0, end);
    if (field == 22) return std::string(value);
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

// Whether the note's writer still runs: "{pid}-{start}-{n}" with that process alive and
// started at that time.
bool writer_runs(std::string_view note) {
  auto dash = note.find('-');
  auto second = dash == std::string_view::npos ? dash : note.find('-', dash + 1);
  if (second == std::string_view::npos) return false;
  std::string pid_text(note.substr(0, dash));
  char* end = nullptr;
  long pid = std::strtol(pid_text.c_str(), &end, 10);
  if (pid <= 0 || *end != '\0') return false;
  auto start = start_time_of(static_cast<pid_t>(pid));
  return start && *start == note.substr(dash + 1, second - dash - 1);
}

std::optional<std::string> read_note(int dir_fd, const char* name) {
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxNoteSize) {
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    ssize_t n = ::read(fd, text.data(), text.size());
    if (n == st.st_size) out = std::move(text);
  }
  ::close(fd);
  return out;
}

// Deletes the temporary file a dead process noted, if it is still one.
bool remove_left_over(const std::string& temp) {
  if (temp.empty() || temp.find('\0') != std::string::npos || !is_temp_file_name(file_name(temp))) return false;
  struct stat st {};
  if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return ::unlink(temp.c_str()) == 0;
}

std::size_t sweep(const std::string& folder) {
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dir_fd), ::closedir);
  if (!dir) {
    ::close(dir_fd);
    return 0;
  }
  std::size_t removed = 0;
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || writer_runs(name)) continue;
    if (auto temp = read_note(dir_fd, e->d_name); temp && remove_left_over(*temp)) ++removed;
    ::unlinkat(dir_fd, e->d_name, 0);
  }
  return removed;
}

// The folder, private to the user; false when it cannot be made so.
bool private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

bool is_temp_file_name(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempRandomLength + kTempSuffix.size()) return false;
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  for (char c : name.substr(kTempPrefix.size(), kTempRandomLength)) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

std::size_t start_temp_journal(const Folders& folders) { return start_temp_journal(folders.temp_journal()); }

std::size_t start_temp_journal(const std::filesystem::path& folder) {
  if (!private_folder(folder)) return 0;
  auto start = start_time_of(::getpid());
  std::size_t removed = sweep(folder.string());
  Journal& j = journal();
  std::lock_guard<std::mutex> guard(j.mutex);
  if (!start) return removed;  // without /proc no note could be told from a running process's
  j.folder = folder.string();
  j.stem = std::to_string(::getpid()) + "-" + *start + "-";
  return removed;
}

void stop_temp_journal() {
  Journal& j = journal();
  std::lock_guard<std::mutex> guard(j.mutex);
  j.folder.clear();
}

TempNote::TempNote(const std::string& temp_path) {
  std::string note;
  {
    Journal& j = journal();
    std::lock_guard<std::mutex> guard(j.mutex);
    if (j.folder.empty()) return;
    note = j.folder + "/" + j.stem + std::to_string(note_counter.fetch_add(1));
  }
  int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t n = ::write(fd, temp_path.data(), temp_path.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(temp_path.size())) {
    ::unlink(note.c_str());
    return;
  }
  note_ = std::move(note);
}

TempNote& TempNote::operator=(TempNote&& other) noexcept {
  if (this != &other) {
    release();
    note_ = std::move(other.note_);
    other.note_.clear();
  }
  return *this;
}

void TempNote::release() noexcept {
  if (note_.empty()) return;
  ::unlink(note_.c_str());
  note_.clear();
}

}  // namespace ombrix::platform
