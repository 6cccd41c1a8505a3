#include "bigfile/working_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "platform/folders.h"

namespace ombrix::bigfile {
namespace {

constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kMaxNames = 65536;

std::uint64_t system_seed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
    seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           static_cast<std::uint64_t>(::getpid());
  return seed;
}

bool is_working_copy_name(const std::string& name) {
  if (name.size() != 13 || name.compare(0, 7, "ombrix-") != 0) return false;
  for (std::size_t i = 7; i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

void discard_working_copy(WorkingCopy& copy) {
  if (copy.named && !copy.keep) {
    std::error_code ec;
    std::filesystem::remove(copy.path, ec);
  }
  copy.handle.reset();
}

Result<WorkingCopy> create_working_copy(const std::filesystem::path& given, bool allow_unnamed) {
  std::filesystem::path folder = given;
  if (folder.empty()) {
    auto temp = platform::private_temp_folder();
    if (!temp) return temp.error();
    folder = *temp;
  }
  if (folder.is_relative()) {
    std::error_code ec;
    folder = std::filesystem::absolute(folder, ec);
  }
  if (allow_unnamed) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WorkingCopy copy;
      copy.named = false;
      copy.handle = std::make_shared<const FileHandle>(fd);
      copy.path = "/proc/self/fd/" + std::to_string(fd);
      return copy;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
      return make_error(folder.string() + ": " + error_text(errno));
  }
  std::mt19937_64 rng(system_seed());
  int collisions = 0;
  for (std::size_t attempt = 0; attempt < kMaxNames; ++attempt) {
    std::string name = "ombrix-";
    for (int i = 0; i < 6; ++i) name.push_back(kChars[rng() % 62]);
    std::filesystem::path path = folder / name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WorkingCopy copy;
      copy.path = path;
      copy.handle = std::make_shared<const FileHandle>(fd);
      return copy;
    }
    if (errno != EEXIST) return make_error(path.string() + ": " + error_text(errno));
    if (++collisions == 3) rng.seed(system_seed());
  }
  return make_error("too many temporary files exist at path \"" + folder.string() + "\"");
}

void sweep_stale_working_copies(const std::filesystem::path& folder, std::chrono::seconds age) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (!is_working_copy_name(name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (now - st.st_mtime < age.count()) continue;
    ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

void sweep_stale_working_copies_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The folder is found here: the environment is read on the caller's thread only.
    auto temp = platform::private_temp_folder();
    if (!temp) return;
    try {
      std::thread([folder = *temp] { sweep_stale_working_copies(folder, std::chrono::hours(24)); }).detach();
    } catch (const std::system_error&) {
      // No thread: the leftovers wait for the next run.
    }
  });
}

}  // namespace ombrix::bigfile
