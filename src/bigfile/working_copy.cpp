/*
 * Makes, discards and sweeps up the temporary files that back a document. Creation settles on a
 * folder, has the platform layer make a private file there and records whether that file got a
 * name; discarding goes by that record to decide whether there is a path to remove. Named files
 * can outlive a crash, so a sweep on a detached thread deletes old ones, picked by name, type,
 * owner and age.
 */
#include "bigfile/working_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/detached.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/private_file.h"

namespace ombrix::bigfile {
namespace {

constexpr const char* kNamePrefix = "ombrix-";

// 13 is the 7 bytes of the prefix plus 6 characters: "ombrix-a1B2c3" matches, "ombrix-a1B2c3.txt"
// does not.
bool is_working_copy_name(const std::string& name) {
  if (name.size() != 13 || name.compare(0, 7, kNamePrefix) != 0) return false;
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
  // Only this copy's share goes; other holders of the handle keep it alive.
  copy.handle.reset();
}

Result<WorkingCopy> create_working_copy(const std::filesystem::path& given, bool allow_unnamed) {
  std::filesystem::path folder = given;
  if (folder.empty()) {
    auto temp = platform::private_temp_folder();
    if (!temp) return temp.error();
    folder = *temp;
  }
  // Made absolute now, so that a later change of the current folder cannot turn the stored path
  // elsewhere.
  if (folder.is_relative()) {
    std::error_code ec;
    folder = std::filesystem::absolute(folder, ec);
  }
  auto created = platform::create_private_file(platform::system_file_ops(), folder.string(), kNamePrefix, allow_unnamed);
  if (!created) return created.error();
  WorkingCopy copy;
  copy.handle = std::make_shared<const FileHandle>(created->fd);
  // An empty path marks an unnamed file. With descriptor 9 its path becomes "/proc/self/fd/9",
  // which works only while that descriptor stays open.
  copy.named = !created->path.empty();
  // An unnamed file is opened again, as the document's base, through its descriptor.
  copy.path = copy.named ? created->path : "/proc/self/fd/" + std::to_string(created->fd);
  return copy;
}

void sweep_stale_working_copies(const std::filesystem::path& folder, std::chrono::seconds age) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (!is_working_copy_name(name)) continue;
    struct stat st;
    // A symbolic link is examined itself, so the regular-file test below rejects it whatever it
    // points to.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    // With an age of 24 hours (86,400 s), a file changed 86,399 s ago stays and one changed 86,400
    // s ago goes. A time in the future gives a negative difference and also stays.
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
    // Returning normally still uses up the once flag, so a failed lookup is not retried in this
    // run.
    if (!temp) return;
    // Without a thread the leftovers wait for the next run.
    (void)common::start_detached([folder = *temp] { sweep_stale_working_copies(folder, std::chrono::hours(24)); });
  });
}

}  // namespace ombrix::bigfile
