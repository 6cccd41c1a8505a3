/*
 * Derives the user's folders from environment variables, accepting an override such as
 * XDG_CONFIG_HOME or TMPDIR when it begins with "/". Just private_temp_folder creates anything,
 * and it checks what stands there afterwards.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ombrix::platform {
namespace {

std::filesystem::path env_folder(const char* name, const char* fallback_below_home) {
  const char* v = std::getenv(name);
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home && *home) ? home : "/";
  return base / fallback_below_home;
}

}  // namespace

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  // The call also returns 0 when the user has no entry, so found is tested too; pw_dir points into
  // buf and is copied into the returned path.
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir == '/')
    return found->pw_dir;
  return "/";
}

Folders folders_from_environment() {
  return Folders{env_folder("XDG_CONFIG_HOME", ".config") / kAppIdentifier,
                 env_folder("XDG_DATA_HOME", ".local/share") / kAppIdentifier};
}

Result<std::filesystem::path> private_temp_folder() {
  const char* t = std::getenv("TMPDIR");
  std::filesystem::path base = (t && *t == '/') ? t : "/tmp";
  auto dir = base / ("ombrix-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error(dir.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return make_error(dir.string() + ": " + std::strerror(errno));
  // A folder that existed before gets here too. lstat reports a link as a link, so S_ISDIR refuses
  // it; mode 0750 gives 0750 & 077 = 050 and is refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return make_error(dir.string() + ": the temporary folder is not private to this user");
  return dir;
}

}  // namespace ombrix::platform
